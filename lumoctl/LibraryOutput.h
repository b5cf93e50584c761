#pragma once

// How lumoctl prints cards and categories, shared by the library and edition commands; cards in
// JSON are written by CardJson.h.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "library/LXCard.h"
#include "library/LXCategory.h"
#include "library/Translation.h"

namespace lumoctl {

inline nlohmann::json CategoryJson(const CLXCategoryList& list) {
    nlohmann::json nodes = nlohmann::json::array();
    for (const auto& node : list)
        nodes.push_back({{"id", node->category.id},
                         {"displayName", node->category.DisplayName()},
                         {"fixed", node->category.fixed},
                         {"deleted", node->deleted},
                         {"keepOnReader", node->category.keepOnReader},
                         {"children", CategoryJson(node->children)}});
    return nodes;
}

// Texts in the library are bytes; anything that is not UTF-8 is replaced rather than refused.
inline void PrintJson(const nlohmann::json& json) {
    std::cout << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

inline void PrintCardLine(const CLXCard& card, int index) {
    std::cout << index << '\t' << card.title << '\t' << card.author << '\t' << card.username << '\t'
              << card.url;
    if (card.presence != 1) std::cout << '\t' << lumo::Tr("(not present)");
    if (card.onReader) std::cout << '\t' << lumo::Tr("(on eBook)");
    if (!card.markups.empty()) std::cout << '\t' << lumo::Tr("(markups)");
    std::cout << '\n';
}

}  // namespace lumoctl
