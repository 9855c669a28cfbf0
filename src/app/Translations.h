// Translation of English UI texts into the current UI language. For now the
// English text itself is returned; the caller never frees the result.
#pragma once

const char* GetTranslation(const char* s);
