/*
 * Gives the program's version text, fixed when the program is built.
 */
#include "platform/Version.h"

namespace tellmark {

std::string GetVersion() {
    return TELLMARK_VERSION_TEXT;
}

}  // namespace tellmark
