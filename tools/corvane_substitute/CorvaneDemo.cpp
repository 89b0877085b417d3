/*
 * Writes a demo folder for the Corvane price source: a class registry that names the substitute
 * server under the Corvane class id, and a price file in the layout that server parses. The
 * returned paths and location feed the Corvane settings and the demo unit.
 */
#include "CorvaneDemo.h"

#include <fstream>
#include <stdexcept>

#include "automation/ClassRegistry.h"
#include "sources/CorvanePriceLookup.h"

namespace tellmark {

std::string CorvaneDemoPrices() {
    // Sale lines (flag T) carry the sixth field, the sale price; the code O'NEIL holds a quote, so
    // the expression must double it.
    return "# location|code|price|description|on-sale flag|sale price\n"
           "MAIN|0123|$4.99|WIDGET|F\n"
           "MAIN|0456|$9.99|GADGET|T|$7.49\n"
           "MAIN|O'NEIL|$12.00|O'NEIL GARDEN HOSE|F\n"
           "MAIN|4011|$0.69|BANANAS PER LB|T|$0.49\n";
}

CorvaneDemoFiles WriteCorvaneDemoFiles(const std::filesystem::path& dir) {
    CorvaneDemoFiles files;
    files.registryFile = dir / ClassRegistry::kDefaultFileName;
    files.corvanePath = (dir / "corvane").string();
    files.location = "MAIN";

    // Removed first so the registry starts empty before the single registration.
    std::filesystem::remove(files.registryFile);
    ClassRegistry::Register(files.registryFile, *Guid::Parse(kCorvaneClassId),
                            TELLMARK_CORVANE_SUBSTITUTE);
    std::filesystem::create_directories(files.corvanePath);
    std::ofstream prices(std::filesystem::path(files.corvanePath) / "CorvanePrices.txt",
                         std::ios::binary | std::ios::trunc);
    prices << CorvaneDemoPrices();
    // flush reports a failed open as well as a failed write, since nothing reaches a stream that
    // did not open.
    if (!prices.flush())
        throw std::runtime_error("Cannot write the Corvane demo prices in " + files.corvanePath);
    return files;
}

}  // namespace tellmark
