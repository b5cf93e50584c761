/*
 * Decides whether a card passes a filter, and writes the filter to an archive and reads it back.
 * Passes requires every one of its tests to pass: the two switches, author, username, categories
 * and keywords. Each list test passes when its list is empty. Store and Load handle the same
 * fields in the same order: version, the two switches, then authors, usernames, categories and
 * keywords, each as a count and its strings. The two methods must change together.
 */
#include "library/LXFilter.h"
#include "library/StringIds.h"

#include "library/Archive.h"
#include "library/FileUtil.h"
#include "library/LXCard.h"
#include "library/LXCategory.h"

namespace {

// An empty list places no condition. Otherwise one entry equal to the value, ignoring case, is
// enough.
bool AnyEquals(const std::vector<std::string>& entries, const std::string& value) {
    if (entries.empty()) return true;
    for (const std::string& entry : entries)
        if (lumo::EqualsNoCase(entry, value)) return true;
    return false;
}

// Works as AnyEquals does, but an entry matches through ContainsNoCase rather than equality.
bool AnyContains(const std::vector<std::string>& entries, const std::string& value) {
    if (entries.empty()) return true;
    for (const std::string& entry : entries)
        if (lumo::ContainsNoCase(entry, value)) return true;
    return false;
}

void StoreArray(CLXArchiveWriter& archive, const std::vector<std::string>& values) {
    archive.WriteCount(values.size());
    for (const std::string& value : values) archive.WriteString(value);
}

void LoadArray(CLXArchiveReader& archive, std::vector<std::string>& values) {
    values.clear();
    // The count comes first, so a count of zero leaves the list empty.
    for (std::uint64_t n = archive.ReadCount(); n > 0; --n) values.push_back(archive.ReadString());
}

}  // namespace

std::array<const std::string*, 5> KeywordTexts(const CLXCard& card) {
    return {&card.author, &card.pubName, &card.periodicalName, &card.title, &card.username};
}

void CLXFilter::SetAuthor(const std::string& text) {
    authors.clear();
    // An empty text leaves the list empty, which lifts the author condition instead of requiring
    // an empty author.
    if (!text.empty()) authors.push_back(text);
}

void CLXFilter::SetUsername(const std::string& text) {
    usernames.clear();
    if (!text.empty()) usernames.push_back(text);
}

void CLXFilter::SetCategory(const CLXCategory& category) {
    categories.clear();
    // Unlike the Set methods for texts, this always adds the id, even an empty one.
    AddCategory(category);
}

void CLXFilter::SetKeyword(const std::string& text) {
    keywords.clear();
    if (!text.empty()) keywords.push_back(text);
}

void CLXFilter::AddCategory(const CLXCategory& category) { categories.push_back(category.id); }

int CLXFilter::get(const std::vector<std::string>& values, int index, std::string& out) {
    // An out-of-range index returns kInternalError and leaves out untouched.
    if (index < 0 || static_cast<size_t>(index) >= values.size()) return ids::kInternalError;
    out = values[static_cast<size_t>(index)];
    return 0;
}

int CLXFilter::Match(const CLXCard& card, bool& passes) const {
    passes = Passes(card);
    return 0;
}

bool CLXFilter::Passes(const CLXCard& card) const {
    return SwitchesPass(card) && AuthorPasses(card.author) && UsernamePasses(card.username) &&
           CategoriesPass(card.categories) && KeywordsPass(card);
}

bool CLXFilter::SwitchesPass(const CLXCard& card) const {
    // A zero onReader or an empty markup list fails only while its switch is on.
    return !(onReaderOnly && card.onReader == 0) && !(withMarkupsOnly && card.markups.empty());
}

bool CLXFilter::AuthorPasses(const std::string& author) const { return AnyEquals(authors, author); }

bool CLXFilter::UsernamePasses(const std::string& username) const {
    return AnyEquals(usernames, username);
}

bool CLXFilter::CategoriesPass(const std::vector<std::string>& ids) const {
    // Having kAllCategoryId among the entries lifts the condition. Otherwise a card with no
    // category ids fails.
    if (categories.empty() || AnyContains(categories, kAllCategoryId)) return true;
    for (const std::string& id : ids)
        if (AnyContains(categories, id)) return true;
    return false;
}

bool CLXFilter::KeywordsPass(const CLXCard& card) const {
    if (keywords.empty()) return true;
    bool anyText = false;
    for (const std::string& keyword : keywords) {
        for (const std::string* text : KeywordTexts(card)) {
            if (text->empty()) continue;
            anyText = true;
            if (lumo::ContainsNoCase(*text, keyword)) return true;
        }
    }
    // A card whose five texts are all empty passes. For example, with keyword "x" and every text
    // empty, anyText stays false and the result is true.
    return !anyText;
}

void CLXFilter::Store(CLXArchiveWriter& archive) const {
    archive.WriteU32(version);
    archive.WriteBool(onReaderOnly);
    archive.WriteBool(withMarkupsOnly);
    // The list order here must match the order in Load.
    for (const auto* values : {&authors, &usernames, &categories, &keywords})
        StoreArray(archive, *values);
}

void CLXFilter::Load(CLXArchiveReader& archive) {
    version = archive.ReadU32();
    onReaderOnly = archive.ReadBool();
    withMarkupsOnly = archive.ReadBool();
    for (auto* values : {&authors, &usernames, &categories, &keywords}) LoadArray(archive, *values);
}
