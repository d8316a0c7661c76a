// The multi-function device layout's texts: it asks none with a Chinese
// fallback and shows no Chinese text of its own (its font family names are
// no text).
#include "LanguageKeys.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(LanguageTexts, NoChineseTextIsShownWithoutAKey)
{
    langkeys::ExpectEveryChineseTextKeyed(std::filesystem::path(PLEXA_SOURCE_DIR) / "src" / "client" / "mdevice_layout",
                                          {}, true, 0);
}
