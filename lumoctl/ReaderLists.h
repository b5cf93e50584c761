#pragma once

// What lumoctl reads of the reader before it works with its titles: its identifier, its title
// list and its free flash.

#include <string>
#include <vector>

#include "transfers/JobLink.h"
#include "transfers/ReaderShelf.h"
#include "transfers/TransferJob.h"

class CLXReaderTitleList;
class CLXTransferWorker;

namespace lumoctl {

// Fetches "__TITLES" into the private temporary folder, on that connection of the link when one
// is given, and returns its path, not yet converted.
std::string FetchTitleList(CLXTransferWorker& worker, unsigned connection = lumo::kAnyConnection);

// The reader on the connection that is up, and what it holds.
struct ReaderOnLine {
    lumo::ReaderConnection connection;
    lumo::ReaderShelf shelf;
};
// Reads the reader's identifier and free flash from its status and its title list into list and
// the shelf (library membership is not filled in). Fails the command when the identifier or the
// list cannot be read.
ReaderOnLine ReadReaderOnLine(CLXTransferWorker& worker, CLXReaderTitleList& list);

// The files of a send that fit the reader's free flash: all of them when they fit or the status
// does not tell what is free; with whatFits, the titles that fit; otherwise the command fails
// with what is needed and what is free.
std::vector<std::string> FilesThatFit(CLXTransferWorker& worker,
                                      const std::vector<std::string>& files, bool whatFits);

}  // namespace lumoctl
