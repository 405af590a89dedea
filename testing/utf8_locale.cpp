/*
 * Tries to create the C.UTF-8 character locale and frees it, leaving the current locale unchanged.
 */
#include "utf8_locale.h"

#include <locale.h>

namespace testing_support {

bool HaveUtf8Locale() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

}  // namespace testing_support
