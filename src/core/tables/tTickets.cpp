/*
 * Builds the field list and the index list that describe TMItems, each entry keyed by its
 * position, for the table check to compare with a table on disk.
 */
#include "tables/tTickets.h"

#include "tables/CheckTables.h"

namespace tellmark {

std::unique_ptr<TSamFieldDefList> tTickets::GetTableDef() const {
    auto list = std::make_unique<TSamFieldDefList>();
    // The position number becomes the entry's key; only the list order counts.
    AddFieldDef(1, "Number", FieldType::Integer, 0, false, *list);
    AddFieldDef(2, "Barcode", FieldType::String, 18, false, *list);
    AddFieldDef(3, "Description", FieldType::String, 40, false, *list);
    AddFieldDef(4, "DisplayDesc", FieldType::String, 40, false, *list);
    AddFieldDef(5, "Price", FieldType::Currency, 0, false, *list);
    AddFieldDef(6, "Tickets", FieldType::Integer, 0, false, *list);
    AddFieldDef(7, "ScanCount", FieldType::Integer, 0, false, *list);
    return list;
}

std::unique_ptr<TSamIndexDefList> tTickets::GetIndexDefs() const {
    auto list = std::make_unique<TSamIndexDefList>();
    // The primary index has an empty name and orders by Number, then Barcode.
    AddIndexDef(1, "", "Number;BarCode", {IndexOption::Primary}, *list);
    AddIndexDef(2, "BCode", "Barcode", {IndexOption::CaseInsensitive}, *list);
    AddIndexDef(3, "Desc", "Description", {IndexOption::CaseInsensitive}, *list);
    AddIndexDef(4, "DispDesc", "DisplayDesc", {IndexOption::CaseInsensitive}, *list);
    // Scanned is the only index with the descending option.
    AddIndexDef(5, "Scanned", "ScanCount", {IndexOption::Descending, IndexOption::CaseInsensitive},
                *list);
    return list;
}

}  // namespace tellmark
