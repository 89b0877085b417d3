#include "tables/ItemsKeyset.h"

#include <algorithm>
#include <string>

#include "engine/Database.h"
#include "engine/Query.h"
#include "tables/ItemsTable.h"

namespace tellmark {

namespace {

// One field of an order.
struct OrderField {
    ItemField field;
    bool descending;
    bool noCase;  // compares without regard to letter case
};

struct Order {
    std::vector<OrderField> fields;  // then the row id, ascending
};

const Order& OrderOf(ItemsIndex index) {
    static const Order orders[] = {
        {{{ItemField::Number, false, false}, {ItemField::Barcode, false, false}}},
        {{{ItemField::Barcode, false, true}}},
        {{{ItemField::Description, false, true}}},
        {{{ItemField::DisplayDesc, false, true}}},
        {{{ItemField::ScanCount, true, false}}},
    };
    return orders[static_cast<int>(index)];
}

constexpr const char* kSelect = ItemsTable::kRecordSelect;

std::string Column(const OrderField& f) {
    std::string column = ItemFieldName(f.field);
    if (f.noCase)
        column += " COLLATE NOCASE";
    return column;
}

std::string OrderBy(const Order& order, bool forward) {
    std::string text = "ORDER BY ";
    for (const OrderField& f : order.fields) {
        text += Column(f) + ((f.descending == forward) ? " DESC, " : ", ");
    }
    text += forward ? "_rowid_" : "_rowid_ DESC";
    return text;
}

// One range of the order that a read or a count takes in turn: a condition that an index serves
// on its own, with its values.
struct Piece {
    std::string where;
    NamedValues values;
};

std::string Param(std::size_t j) {
    return ":k" + std::to_string(j + 1);
}

// The conditions, one per piece, that hold the records on one side of the key: after it in the
// order (forward) or before it (backward), nearest first. Each piece fixes the fields before
// field j to the key's values and takes the records that the order puts on that side in field j;
// the first piece fixes every field and goes by the row id.
std::vector<Piece> PiecesBeside(const Order& order, const ItemRecord& key, bool forward) {
    std::vector<Piece> pieces;
    const std::size_t m = order.fields.size();
    auto prefix = [&](std::size_t count, Piece& piece) {
        for (std::size_t i = 0; i < count; ++i) {
            piece.where += Column(order.fields[i]) + " IS " + Param(i) + " AND ";
            piece.values.emplace_back(Param(i), key[order.fields[i].field]);
        }
    };
    {
        Piece piece;
        prefix(m, piece);
        piece.where += forward ? "_rowid_ > :r" : "_rowid_ < :r";
        piece.values.emplace_back(":r", key.rowId);
        pieces.push_back(std::move(piece));
    }
    for (std::size_t j = m; j-- > 0;) {
        const OrderField& f = order.fields[j];
        const FieldValue& k = key[f.field];
        // Larger values come after the key in an ascending field walked forward, and in a
        // descending field walked backward.
        const bool larger = f.descending != forward;
        std::vector<std::string> sides;
        if (k.IsNull()) {
            // Nulls come first in an ascending field: every value is larger.
            if (larger)
                sides.push_back(Column(f) + " IS NOT NULL");
        } else {
            sides.push_back(Column(f) + (larger ? " > " : " < ") + Param(j));
            if (!larger)
                sides.push_back(Column(f) + " IS NULL");
        }
        for (const std::string& side : sides) {
            Piece piece;
            prefix(j, piece);
            piece.where += side;
            if (side.find(Param(j)) != std::string::npos)
                piece.values.emplace_back(Param(j), k);
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

// The select of a read: every field, or the row id and the order's fields only.
std::string SelectOf(const Order& order, bool keysOnly) {
    if (!keysOnly)
        return kSelect;
    std::string select = "SELECT _rowid_ AS RowId";
    for (const OrderField& f : order.fields)
        select += std::string(", ") + ItemFieldName(f.field);
    return select;
}

void ReadRows(Query& query, const Order& order, bool keysOnly, std::vector<ItemRecord>& out) {
    query.Open();
    for (; !query.Eof(); query.Next()) {
        if (!keysOnly) {
            out.push_back(ItemsTable::RecordOf(query));
            continue;
        }
        ItemRecord& record = out.emplace_back();
        record.rowId = query.FieldByName("RowId").AsInt64();
        for (const OrderField& f : order.fields)
            record[f.field] = query.FieldByName(ItemFieldName(f.field));
    }
    query.Close();
}

}  // namespace

const char* ItemsIndexName(ItemsIndex index) {
    switch (index) {
        case ItemsIndex::Primary:
            return "";
        case ItemsIndex::BCode:
            return "BCode";
        case ItemsIndex::Desc:
            return "Desc";
        case ItemsIndex::DispDesc:
            return "DispDesc";
        case ItemsIndex::Scanned:
            return "Scanned";
    }
    return "";
}

std::vector<ItemRecord> ItemsKeyset::Read(Database& database, const ItemRecord* from, bool forward,
                                          int limit, std::int64_t skip) const {
    return ReadWith(database, from, forward, limit, skip, false);
}

std::vector<ItemRecord> ItemsKeyset::ReadKeys(Database& database, const ItemRecord* from,
                                              int limit) const {
    return ReadWith(database, from, true, limit, 0, true);
}

std::vector<ItemRecord> ItemsKeyset::ReadWith(Database& database, const ItemRecord* from,
                                              bool forward, int limit, std::int64_t skip,
                                              bool keysOnly) const {
    std::vector<ItemRecord> out;
    if (limit <= 0)
        return out;
    const Order& order = OrderOf(index_);
    const std::string select = SelectOf(order, keysOnly);
    Query query(database);
    if (!from) {
        query.Add(select);
        query.Add("FROM TMItems");
        query.Add(OrderBy(order, forward));
        query.Add("LIMIT :limit OFFSET :skip");
        query.Bind(":limit", limit);
        query.Bind(":skip", skip);
        ReadRows(query, order, keysOnly, out);
    } else {
        for (Piece& piece : PiecesBeside(order, *from, forward)) {
            const int left = limit - static_cast<int>(out.size());
            if (left <= 0)
                break;
            query.Clear();
            query.Add(select);
            query.Add("FROM TMItems");
            query.Add("WHERE " + piece.where);
            query.Add(OrderBy(order, forward));
            query.Add("LIMIT :limit");
            query.Bind(std::move(piece.values));
            query.Bind(":limit", left);
            ReadRows(query, order, keysOnly, out);
        }
    }
    if (!forward)
        std::reverse(out.begin(), out.end());
    return out;
}

std::int64_t ItemsKeyset::CountBefore(Database& database, const ItemRecord& record) const {
    std::int64_t count = 0;
    Query query(database);
    for (Piece& piece : PiecesBeside(OrderOf(index_), record, false)) {
        query.Clear();
        query.Add("SELECT COUNT(*) AS N FROM TMItems");
        query.Add("WHERE " + piece.where);
        query.Bind(std::move(piece.values));
        query.Open();
        count += query.FieldByName("N").AsInt64();
        query.Close();
    }
    return count;
}

std::optional<ItemRecord> ItemsKeyset::FindNearest(Database& database,
                                                   const FieldValue& value) const {
    const Order& order = OrderOf(index_);
    const OrderField& f = order.fields.front();
    std::vector<std::string> sides;
    if (value.IsNull()) {
        // Nulls come first in an ascending field, last in a descending one.
        sides.push_back(f.descending ? Column(f) + " IS NULL" : "1");
    } else {
        sides.push_back(Column(f) + (f.descending ? " <= :v" : " >= :v"));
        if (f.descending)
            sides.push_back(Column(f) + " IS NULL");
    }
    Query query(database);
    std::vector<ItemRecord> found;
    for (const std::string& side : sides) {
        query.Clear();
        query.Add(kSelect);
        query.Add("FROM TMItems");
        query.Add("WHERE " + side);
        query.Add(OrderBy(order, true));
        query.Add("LIMIT 1");
        if (side.find(":v") != std::string::npos)
            query.Bind(":v", value);
        ReadRows(query, order, false, found);
        if (!found.empty())
            return found.front();
    }
    return std::nullopt;
}

}  // namespace tellmark
