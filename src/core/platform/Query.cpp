/*
 * Gathers the text of an SQL statement line by line for one Database: Add appends a line, Clear
 * forgets them all, and Text joins them. Active reports whether a State is held, and Close drops
 * it.
 */
#include "platform/Query.h"

#include "platform/Database.h"
#include "platform/EngineError.h"

namespace tellmark {

namespace {
[[noreturn]] void NotYet() {
    throw EngineError(EngineCode::EngineFailure, "not implemented yet");
}
}  // namespace

struct Query::State {};

Query::Query(Database& database) : database_(database) {}
Query::~Query() = default;
void Query::Clear() {
    lines_.clear();
}
void Query::Add(std::string line) {
    lines_.push_back(std::move(line));
}
// A newline goes before a line only once the text built so far is not empty, so none ends the
// text: lines "SELECT *" and "FROM t" give "SELECT *\nFROM t", and no lines give an empty text.
std::string Query::Text() const {
    std::string text;
    for (const auto& l : lines_) {
        if (!text.empty())
            text += '\n';
        text += l;
    }
    return text;
}
void Query::Open() {
    NotYet();
}
std::int64_t Query::ExecSQL() {
    NotYet();
}
void Query::Close() {
    // Destroying the State makes Active false; calling Close again changes nothing more.
    state_.reset();
}
bool Query::Active() const {
    return state_ != nullptr;
}
bool Query::IsLive() const {
    NotYet();
}
bool Query::IsEmpty() const {
    NotYet();
}
bool Query::Eof() const {
    NotYet();
}
void Query::First() {
    NotYet();
}
void Query::Next() {
    NotYet();
}
std::size_t Query::RecordCount() const {
    NotYet();
}
const std::vector<std::string>& Query::FieldNames() const {
    NotYet();
}
bool Query::HasField(std::string_view) const {
    NotYet();
}
const FieldValue& Query::FieldByName(std::string_view) const {
    NotYet();
}
void Query::Edit() {
    NotYet();
}
bool Query::Editing() const {
    NotYet();
}
void Query::SetField(std::string_view, FieldValue) {
    NotYet();
}
void Query::Post() {
    NotYet();
}
void Query::Cancel() {
    NotYet();
}

}  // namespace tellmark
