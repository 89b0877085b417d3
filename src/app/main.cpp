#include <iostream>

#include "platform/Version.h"

int main() {
    std::cout << "Tellmark " << tellmark::GetVersion() << "\n";
    return 0;
}
