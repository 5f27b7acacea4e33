#pragma once

#include "buildinfo.h"

// The addresses the About window opens. The maker's pages come from the
// build settings; the credits go to each project's own home page.
namespace tombolix::aboutlinks {

inline constexpr const char* makerHomePage = build::makerHomePage;
inline constexpr const char* productPage = build::productPage;
inline constexpr const char* downloadPage = build::downloadPage;
inline constexpr const char* donatePayPal = build::donatePayPal;
inline constexpr const char* donateFlattr = build::donateFlattr;
inline constexpr const char* betaTester = build::betaTester;
// Shown, not opened: the last line of the usage text.
inline constexpr const char* makerAddress = build::makerAddress;

inline constexpr char compiler[] = "https://gcc.gnu.org/";
inline constexpr char ide[] = "https://www.qt.io/";
inline constexpr char upx[] = "https://upx.github.io/";
inline constexpr char sevenZip[] = "https://www.7-zip.org/";
inline constexpr char nsis[] = "https://nsis.sourceforge.io/";
inline constexpr char crystalProjectIcons[] = "http://www.everaldo.com/crystal/";
inline constexpr char nuvolaIcons[] = "https://www.icon-king.com/projects/nuvola/";

} // namespace tombolix::aboutlinks
