#pragma once
// Errors of the embedded database engine. Every failure of the engine layer (opening a folder,
// running a query, editing a row, defining or checking a table) is thrown as an EngineError that
// carries one of the numeric codes below; the message says what failed and why.
#include <stdexcept>
#include <string>

namespace tellmark {

namespace EngineCode {
// A record is locked: an edit could not get the row's lock within the short wait.
inline constexpr int RecordLocked = 10258;
// The current record was deleted by another user between the read and the edit.
inline constexpr int RecordMissing = 8708;
// A table file is damaged (failed verification, or the file is not a database).
inline constexpr int TableCorrupt = 8961;
// A row would break a unique or primary index.
inline constexpr int KeyViolation = 9729;
// A required field holds no value.
inline constexpr int FieldRequired = 9732;
// A table named by a query or an operation does not exist in the folder.
inline constexpr int TableNotFound = 11010;
// "Access denied to table or backup file": the file is read-only or held exclusively elsewhere.
inline constexpr int AccessDenied = 11013;
// The folder of a database cannot be used (missing, or not a folder).
inline constexpr int FolderNotFound = 11014;
// A field name that the result or the table does not have.
inline constexpr int FieldNotFound = 11020;
// An operation that the object's state does not allow (edit of a result that is not live, post
// without edit, reading past the last row, ...).
inline constexpr int InvalidOperation = 11300;
// The SQL text is not valid or names what does not exist (other than a table).
inline constexpr int SqlError = 11949;
// Any other failure of the engine (I/O error, out of memory, ...).
inline constexpr int EngineFailure = 11000;
}  // namespace EngineCode

class EngineError : public std::runtime_error {
  public:
    EngineError(int code, const std::string& message, int sqliteCode = 0)
        : std::runtime_error(message), code_(code), sqliteCode_(sqliteCode) {}

    // One of EngineCode.
    int Code() const { return code_; }
    // The SQLite extended result code behind the error, 0 when there was none.
    int SqliteCode() const { return sqliteCode_; }

  private:
    int code_;
    int sqliteCode_;
};

}  // namespace tellmark
