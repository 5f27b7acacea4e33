#pragma once

class QLineEdit;

namespace tombolix {

// Makes `edit` a marker field: it holds one line of any length. Whatever is
// put in (a paste, a drop, the input method, setText) keeps only its text
// before the first line break (CR, LF, U+2028 or U+2029), as single-line
// fields do; the text around the cursor stays as it was.
void makeMarkerEdit(QLineEdit& edit);

} // namespace tombolix
