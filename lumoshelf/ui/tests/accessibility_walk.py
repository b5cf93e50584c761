#!/usr/bin/env python3
"""Walks what a screen reader is told about one window of a running program, over AT-SPI.

Prints one line per fault and ends with status 1 when there is any: a control that takes the
focus without a name, a name that is only a mnemonic letter or a number, a cell of an image
column ("On eBook", "Markups") announced empty, and a message box not announced as an alert.
"""
import argparse
import re
import sys
import time

import pyatspi

IMAGE_COLUMNS = {"On eBook", "Markups"}
NODE_LIMIT = 20000
MEANINGLESS = re.compile(r"&?\w|[\d\s.,:%+-]*")


def find_windows(pid, title, patience):
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.get_process_id() != pid:
                continue
            windows = [w for w in app if w is not None and w.name == title
                       and w.getState().contains(pyatspi.STATE_SHOWING)]
            if windows:
                return windows
        time.sleep(0.05)
    return []


def announced(node):
    """What a screen reader says an object is: the labels it is labelled by, else its name.

    Qt on Linux names a combo box by its value and ties its label to it by a relation.
    """
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return " ".join(label for label in labels if label).strip() or (node.name or "").strip()


def describe(node):
    path = []
    while node is not None and len(path) < 6:
        path.append(f"{node.getRoleName()} '{node.name}'")
        node = node.parent
    return " < ".join(path)


def image_cell_faults(table_node):
    faults = []
    table = table_node.queryTable()
    for column in range(table.nColumns):
        header = table.getColumnHeader(column)
        heading = header.name if header is not None else table.getColumnDescription(column)
        if heading not in IMAGE_COLUMNS:
            continue
        for row in range(table.nRows):
            cell = table.getAccessibleAt(row, column)
            if cell is None or not cell.name.strip():
                faults.append(f"row {row + 1} of '{heading}' is announced empty")
    return faults


def walk(window):
    faults = []
    seen = 0
    stack = [window]
    while stack and seen < NODE_LIMIT:
        node = stack.pop()
        if node is None:
            continue
        seen += 1
        states = node.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            continue
        name = announced(node)
        if states.contains(pyatspi.STATE_FOCUSABLE):
            if not name:
                faults.append(f"no name: {describe(node)}")
            elif MEANINGLESS.fullmatch(name):
                faults.append(f"name says nothing: {describe(node)}")
        if node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE):
            try:
                faults += image_cell_faults(node)
            except NotImplementedError:
                pass
            continue  # the cells are checked as columns, not one by one
        stack.extend(node[i] for i in range(node.childCount))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--title", required=True)
    parser.add_argument("--patience", type=float, default=10.0)
    parser.add_argument("--alert", action="store_true",
                        help="the window is a message box, which is announced as an alert")
    args = parser.parse_args()
    windows = find_windows(args.pid, args.title, args.patience)
    if not windows:
        print(f"no window '{args.title}' of process {args.pid} on the accessibility bus")
        return 1
    faults = []
    for window in windows:
        faults += walk(window)
        if args.alert and window.getRole() != pyatspi.ROLE_ALERT:
            faults.append(f"a message box that is not announced: {describe(window)}")
    for fault in dict.fromkeys(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
