/* The name of the system's ANSI code page, as libcharset gives it ("CP936"). */
#ifndef RAVONDE_WIN32_LOCALCHARSET_H
#define RAVONDE_WIN32_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

const char* locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif
