/*
 * Opens the folder's database, selects every items row through ItemsTable and reads each one until
 * the query reaches its end.
 */
#include "testkit/StoredItems.h"

#include "engine/Database.h"
#include "engine/Query.h"

namespace tellmark::test {

std::vector<ItemRow> StoredItems(const std::string& folder) {
    Database db(folder);
    Query all(db);
    ItemsTable::SelectAll(all);
    all.Open();
    std::vector<ItemRow> rows;
    for (; !all.Eof(); all.Next())
        rows.push_back(ItemsTable::Read(all));
    return rows;
}

}  // namespace tellmark::test
