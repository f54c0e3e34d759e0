#pragma once

// The printf flavour the C runtime formats by, for format attributes:
// mingw's C++ runtime follows the C99 rules (%zu, %lld), which the plain
// printf attribute would check against the Microsoft ones.
#ifdef __MINGW32__
#define TARVO_PRINTF_FORMAT gnu_printf
#else
#define TARVO_PRINTF_FORMAT printf
#endif
