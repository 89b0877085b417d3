#pragma once
// The messages of the Item Data page and of tellmark-items.
namespace tellmark::ItemsMessages {

inline constexpr const char* kErrorOpeningTable = "Error opening the Items table.";
inline constexpr const char* kBarcodeNotFound =
    "The Barcode was not found. Would you like to add it?";
inline constexpr const char* kRenumberingComplete = "Renumbering is complete.";
inline constexpr const char* kDeleteRecords = "Delete Records?";
inline constexpr const char* kErrorDeletingRecords = "Error deleting records.";
inline constexpr const char* kImportException = "There was an exception in importing items.";
inline constexpr const char* kExportException = "There was an exception in exporting items.";
inline constexpr const char* kResetScannedHint = "Reset the scanned count for all items.";

// The navigator's and the keyboard's deletion of the current record.
inline constexpr const char* kDeleteRecord = "Delete record?";
// A post that the engine refuses.
inline constexpr const char* kRecordBusy =
    "The item is in use by another user (the server counting a scan, or another program), so "
    "the change was not stored.\n\rThe change is kept: post it again in a moment, or cancel it.";
inline constexpr const char* kRecordGone =
    "The item has been deleted by another user; the change was not stored.";
inline constexpr const char* kKeyViolation =
    "Another item has the same Number and Barcode; the change was not stored.\n\rChange the "
    "barcode, or cancel the change.";
// A record that could not be posted when the preferences closed.
inline constexpr const char* kNotStoredOnClose = "The change is lost: the preferences are closed.";
// The Import and Export buttons of a build without the import/export dialog.
inline constexpr const char* kImportExportMissing =
    "The import/export dialog is not part of this build of Tellmark.";
// A renumbering that the user cancelled.
inline constexpr const char* kRenumberingCancelled =
    "Renumbering was cancelled. Every item has a number; run Renumber again to number all of "
    "them in barcode order.";

}  // namespace tellmark::ItemsMessages
