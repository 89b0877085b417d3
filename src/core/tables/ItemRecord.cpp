/*
 * Maps each ItemField to its column name in TMItems, and gives an empty string for a value outside
 * the enumerators.
 */
#include "tables/ItemRecord.h"

namespace tellmark {

const char* ItemFieldName(ItemField field) {
    switch (field) {
        case ItemField::Number:
            return "Number";
        case ItemField::Barcode:
            return "Barcode";
        case ItemField::Description:
            return "Description";
        case ItemField::DisplayDesc:
            return "DisplayDesc";
        case ItemField::Price:
            return "Price";
        case ItemField::Tickets:
            return "Tickets";
        case ItemField::ScanCount:
            return "ScanCount";
    }
    return "";
}

}  // namespace tellmark
