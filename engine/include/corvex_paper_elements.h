/*
 * The list elements of the binary templates: points, absent marks and
 * objective items, shared by the engine's binary-structure entries and by
 * the older build's. Pointers are native; the offsets are those of this
 * build and are checked at compile time.
 */
#ifndef CORVEX_PAPER_ELEMENTS_H
#define CORVEX_PAPER_ELEMENTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Largest count of any list that is still accepted. */
#define CORVEX_PAPER_MAX_LIST 199
/* Largest count of absent marks that is still accepted. */
#define CORVEX_PAPER_MAX_MARKS 49
/* Most bytes written into an admission-number or code text buffer. */
#define CORVEX_PAPER_TEXT_BYTES 50

/* A point: corners are arrays of these (pairs of x, y). */
typedef struct CorvexPoint {
    int32_t x;
    int32_t y;
} CorvexPoint;

/* An absent mark (48 bytes here). */
typedef struct CorvexPaperMark {
    int32_t kind;        /* 0x00 */
    int32_t state;       /* 0x04 result: 1 positioned, 2 read */
    int32_t cornerCount; /* 0x08 used when 1 to 199 */
    int32_t width;       /* 0x0c */
    int32_t height;      /* 0x10 */
    int32_t style;       /* 0x14 */
    int32_t layout;      /* 0x18 */
    /* 4 bytes of padding */
    CorvexPoint* corners; /* 0x20 result: receives the positioned corners */
    char* text;           /* 0x28 result: receives the reading, "1" or "0" (1 byte) */
} CorvexPaperMark;

/* An objective item (112 bytes here). */
typedef struct CorvexPaperItem {
    int32_t kind;         /* 0x00 */
    int32_t groupIndex;   /* 0x04 0 to 14 */
    int32_t state;        /* 0x08 result: 1 placed, 2 read */
    int32_t itemsInGroup; /* 0x0c */
    int32_t extra[6];     /* 0x10 to 0x24, passed through */
    int32_t reserved28;   /* 0x28 not read; unchanged */
    int32_t reserved2c;   /* 0x2c read, no effect; unchanged */
    int32_t type;         /* 0x30 question type */
    int32_t boxWidth;     /* 0x34 question box */
    int32_t boxHeight;    /* 0x38 */
    int32_t number;       /* 0x3c question number */
    int32_t boxX;         /* 0x40 */
    int32_t boxY;         /* 0x44 */
    int32_t optionCount;  /* 0x48 used when 1 to 199 */
    int32_t bubbleWidth;  /* 0x4c */
    int32_t bubbleHeight; /* 0x50 */
    int32_t style;        /* 0x54 */
    int32_t layout;       /* 0x58 */
    /* 4 bytes of padding */
    CorvexPoint* corners; /* 0x60 result: receives the placed option corners */
    char* text;           /* 0x68 result: receives one '1' or '0' per option */
} CorvexPaperItem;

#ifdef __cplusplus
}

#include <cstddef>
#define CORVEX_ELEMENT_OFFSET(type, field, at) \
    static_assert(offsetof(type, field) == (at), #type "." #field " moved")
CORVEX_ELEMENT_OFFSET(CorvexPaperMark, corners, 0x20);
CORVEX_ELEMENT_OFFSET(CorvexPaperMark, text, 0x28);
static_assert(sizeof(CorvexPaperMark) == 0x30, "CorvexPaperMark size");
CORVEX_ELEMENT_OFFSET(CorvexPaperItem, type, 0x30);
CORVEX_ELEMENT_OFFSET(CorvexPaperItem, layout, 0x58);
CORVEX_ELEMENT_OFFSET(CorvexPaperItem, corners, 0x60);
CORVEX_ELEMENT_OFFSET(CorvexPaperItem, text, 0x68);
static_assert(sizeof(CorvexPaperItem) == 0x70, "CorvexPaperItem size");
#undef CORVEX_ELEMENT_OFFSET
#else
_Static_assert(sizeof(CorvexPaperMark) == 0x30, "CorvexPaperMark size");
_Static_assert(sizeof(CorvexPaperItem) == 0x70, "CorvexPaperItem size");
#endif

#endif /* CORVEX_PAPER_ELEMENTS_H */
