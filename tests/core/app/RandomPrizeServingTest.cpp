// The random prize served over the terminal protocol by the headless server, on loopback.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <sstream>
#include <string>

#include "app/HeadlessServer.h"
#include "sources/PrizeFixture.h"
#include "sources/RandomPrizeLookup.h"

namespace tellmark {
namespace {

using test::PrizeFolder;

// Sends one request and reads the answer of the expected length; an answer cut short by the
// server closing the connection comes back shorter.
std::string Ask(asio::ip::tcp::socket& socket, const std::string& request, std::size_t answerSize) {
    asio::write(socket, asio::buffer(request));
    std::string answer(answerSize, '\0');
    asio::error_code error;
    const std::size_t got = asio::read(socket, asio::buffer(answer), error);
    answer.resize(got);
    return answer;
}

std::string Answer(const std::string& first, const std::string& second, const std::string& prize) {
    return "\x1b%\r\n\x1b'00" + first + "\r\n\x1b'01" + second + "\r\n\x1b'03Your Prize: " + prize +
           "\r\n";
}

const std::string kNotFound =
    "\x1b%\r\n\x1b'00ITEM NOT FOUND\r\n\x1b'02Please contact a\r\n\x1b'03store associate\r\n";

TEST(RandomPrizeServing, AnswersPrizesAndTellsTheOperatorWithoutWaiting) {
    PrizeFolder folder;
    folder.AddItem("42", std::nullopt, "YOU WIN", "A PRIZE");
    folder.AddItem("44");
    folder.CreatePrizes({{7, 10.9, false}});
    test::WriteFileBytes(folder.Folder() + "/t.INI",
                         "[Server]\nPort=0\nUseKestrelPrice=0\nUseRanGenOption=1\nRanGenStart=7\n"
                         "RanGenEnd=7\n[TicketOptions]\nDataPath=" +
                             folder.Folder() +
                             "\n[PEER 127.0.0.1]\nIPAddress=127.0.0.1\nStoreName=Main Street\n");
    std::ostringstream out;
    std::ostringstream err;
    {
        HeadlessServer server(folder.Folder() + "/t.INI", out, err);
        ASSERT_TRUE(server.Start()) << err.str();
        asio::io_context context;
        asio::ip::tcp::socket unit(context);
        unit.connect({asio::ip::make_address("127.0.0.1"), server.Port()});

        const std::string prize = Answer("YOU WIN", "A PRIZE", "$10.00");
        EXPECT_EQ(Ask(unit, "X00042\r", prize.size()), prize);
        EXPECT_EQ(Ask(unit, "X42\r", prize.size()), prize);
        const std::string invalid = Answer("Invalid Code", "", "$.00");
        EXPECT_EQ(Ask(unit, "X43\r", invalid.size()), invalid);
        // Number 7 is gone: the range is used up.
        EXPECT_EQ(Ask(unit, "X44\r", kNotFound.size()), kNotFound);
        EXPECT_EQ(Ask(unit, "X44\r", kNotFound.size()), kNotFound);
        // A code that is no whole number ends the connection without an answer.
        EXPECT_EQ(Ask(unit, "X4A\r", 1), "");

        asio::ip::tcp::socket second(context);
        second.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
        Database(folder.Folder()).DeleteTable("RanNumbers");
        EXPECT_EQ(Ask(second, "X42\r", kNotFound.size()), kNotFound);
        EXPECT_EQ(Ask(second, "X42\r", kNotFound.size()), kNotFound);
        server.Stop();
    }
    // The last scan's line may be dropped by the stop, which can come before it is handed over.
    const std::string logged =
        "00042, YOU WINA PRIZE, Main Street\n42, YOU WINA PRIZE, Main Street\n"
        "43, Invalid Code, Main Street\n44, Item not found, Main Street\n"
        "44, Item not found, Main Street\n42, Item not found, Main Street\n";
    EXPECT_EQ(out.str().substr(0, logged.size()), logged);
    const std::string messages = err.str();
    const std::string usedUp = RandomPrizeLookup::UsedUpMessage(folder.Folder(), 7, 7);
    const std::string missing =
        "Random Numbers table does not exist at location " + folder.Folder() + "\n";
    EXPECT_NE(messages.find(usedUp), std::string::npos) << messages;
    EXPECT_EQ(messages.find(usedUp), messages.rfind(usedUp)) << messages;
    EXPECT_NE(messages.find(missing), std::string::npos) << messages;
    EXPECT_EQ(messages.find(missing), messages.rfind(missing)) << messages;
}

}  // namespace
}  // namespace tellmark
