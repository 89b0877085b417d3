#pragma once
// A folder with the items table and the prize table, and what the tests read back from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Database.h"
#include "engine/FieldValue.h"
#include "engine/Query.h"
#include "server/PriceSource.h"
#include "tables/ItemsTable.h"
#include "tables/PrizeTable.h"
#include "testkit/TempDir.h"

namespace tellmark::test {

// Keeps the operator messages that look-ups hand back and returns their results without them, as
// the server forwards them; safe to call from any thread.
class ToldMessages {
  public:
    LookupResult Take(LookupResult result) {
        if (!result.operatorMessage.empty()) {
            std::lock_guard<std::mutex> hold(lock_);
            messages_.push_back(std::move(result.operatorMessage));
        }
        result.operatorMessage.clear();
        return result;
    }
    std::vector<std::string> Messages() const {
        std::lock_guard<std::mutex> hold(lock_);
        return messages_;
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::string> messages_;
};

class PrizeFolder {
  public:
    PrizeFolder() { EXPECT_TRUE(ItemsTable::Check(Folder())); }

    std::string Folder() const { return dir_.path().string(); }

    // An item whose Number is its barcode; a null price or count when not given.
    void AddItem(const std::string& barcode, std::optional<double> price = std::nullopt,
                 const std::string& displayDesc = "PRIZE CODE", const std::string& description = "",
                 std::optional<int> scanCount = std::nullopt) {
        Database database(Folder());
        ItemsTable::Insert(database, {{nextNumber_++, barcode, description, displayDesc, price,
                                       std::nullopt, scanCount}});
    }

    void CreatePrizes(const std::vector<PrizeRow>& rows) {
        PrizeTable::Create(Folder(), rows, true);
    }
    // The numbers first..last, each with its own number as the amount.
    void CreateNumberedPrizes(int first, int last) {
        std::vector<PrizeRow> rows;
        for (int n = first; n <= last; ++n)
            rows.push_back({n, static_cast<double>(n), false});
        CreatePrizes(rows);
    }

    void Exec(const std::string& sql) {
        Database database(Folder());
        Query query(database);
        query.Add(sql);
        query.ExecSQL();
    }
    // The first row's field of a SELECT.
    FieldValue Value(const std::string& sql, const std::string& field) {
        Database database(Folder());
        Query query(database);
        query.Add(sql);
        query.Open();
        if (query.Eof())
            return {};
        return query.FieldByName(field);
    }
    FieldValue ItemField(const std::string& barcode, const std::string& field) {
        Database database(Folder());
        Query query(database);
        ItemsTable::SelectByBarcode(query, barcode);
        query.Open();
        return query.Eof() ? FieldValue() : query.FieldByName(field);
    }
    std::int64_t SelectedCount() {
        return Value("SELECT COUNT(*) AS N FROM [RanNumbers] WHERE Selected = 1", "N").AsInt64();
    }
    std::vector<std::int64_t> SelectedNumbers() {
        Database database(Folder());
        Query query(database);
        query.Add("SELECT Number FROM [RanNumbers] WHERE Selected = 1 ORDER BY Number");
        query.Open();
        std::vector<std::int64_t> numbers;
        for (; !query.Eof(); query.Next())
            numbers.push_back(query.FieldByName("Number").AsInt64());
        return numbers;
    }

  private:
    TempDir dir_;
    int nextNumber_ = 1;
};

}  // namespace tellmark::test
