#pragma once

// The addresses the About window opens. The maker's pages come from the
// build settings; the credits go to each project's own home page.
namespace tombolix::aboutlinks {

inline constexpr char makerHomePage[] = TOMBOLIX_MAKER_HOME_PAGE;
inline constexpr char productPage[] = TOMBOLIX_PRODUCT_PAGE;
inline constexpr char downloadPage[] = TOMBOLIX_DOWNLOAD_PAGE;
inline constexpr char donatePayPal[] = TOMBOLIX_DONATE_PAYPAL_PAGE;
inline constexpr char donateFlattr[] = TOMBOLIX_DONATE_FLATTR_PAGE;
inline constexpr char betaTester[] = TOMBOLIX_BETA_TESTER_PAGE;
// Shown, not opened: the last line of the usage text.
inline constexpr char makerAddress[] = TOMBOLIX_MAKER_ADDRESS;

inline constexpr char compiler[] = "https://gcc.gnu.org/";
inline constexpr char ide[] = "https://www.qt.io/";
inline constexpr char upx[] = "https://upx.github.io/";
inline constexpr char sevenZip[] = "https://www.7-zip.org/";
inline constexpr char nsis[] = "https://nsis.sourceforge.io/";
inline constexpr char crystalProjectIcons[] = "http://www.everaldo.com/crystal/";
inline constexpr char nuvolaIcons[] = "https://www.icon-king.com/projects/nuvola/";

} // namespace tombolix::aboutlinks
