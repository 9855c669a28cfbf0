/*
 * Hands back the caller's own pointer, so nothing is allocated.
 */
#include "app/Translations.h"

const char* GetTranslation(const char* s) {
    return s;
}
