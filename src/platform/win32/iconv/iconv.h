/* iconv(3) for Windows over the system's code page conversions, for the code that expects it
   (our code pages and the .xls reader). Stateless code pages only: the ones the program meets. */
#ifndef RAVONDE_WIN32_ICONV_H
#define RAVONDE_WIN32_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
