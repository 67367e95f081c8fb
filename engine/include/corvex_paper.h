/*
 * Corvex: the binary-structure recognition entries, for older callers that
 * pass one side's template as a structure of integers and lists instead of a
 * template document.
 *
 * CorvexPaper is both the template (passed by value) and the result (filled
 * through a pointer). Every list is a count followed by a pointer; a list
 * whose count lies outside its accepted range is ignored. The integers keep
 * their designed order; pointers are native (8 bytes), so the compiler pads
 * before each pointer that would otherwise be misaligned. The offsets below
 * are those of this build and are checked at compile time.
 *
 * Ownership: the caller allocates every array and text buffer, in the
 * template and in the result alike; the engine only reads the template's and
 * writes into the result's. The result's element arrays and their corner and
 * text buffers must be laid out like the template's: element i of a result
 * array receives at most as many corners and text bytes as element i of the
 * template array holds. Texts are copied without a terminating zero, so the
 * caller zero-fills its text buffers beforehand.
 *
 * Lifecycle:
 *   CorvexPaper result;  // zeroed, pointers set to the caller's buffers
 *   if (RecognizePaper(path, template, &result)) { read result; }
 */
#ifndef CORVEX_PAPER_H
#define CORVEX_PAPER_H

#include <stdint.h>

#include "corvex.h"
#include "corvex_paper_elements.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One side's template and its result (288 bytes here). "In" marks what the
 * template supplies, "out" what the result receives; "copied back" fields
 * carry the template's value into the result. Fields not named "out" or
 * "copied back" are left unchanged in the result. */
typedef struct CorvexPaper {
    int32_t groupOffsetX;       /* 0x00 out: displacement of the last question group read */
    int32_t groupOffsetY;       /* 0x04 */
    int32_t side;               /* 0x08 copied back */
    int32_t reserved0c;         /* 0x0c */
    int32_t pageCodeX;          /* 0x10 in: page-code box; copied back */
    int32_t pageCodeY;          /* 0x14 */
    int32_t pageCodeWidth;      /* 0x18 */
    int32_t pageCodeHeight;     /* 0x1c */
    int32_t reserved20;         /* 0x20 */
    int32_t reserved24;         /* 0x24 */
    int32_t flags28;            /* 0x28 copied back */
    int32_t reserved2c;         /* 0x2c */
    int32_t extra[6];           /* 0x30 to 0x44 copied back */
    int32_t reserved48;         /* 0x48 */
    int32_t reserved4c;         /* 0x4c */
    int32_t reserved50;         /* 0x50 */
    int32_t anchorCount;        /* 0x54 in: used when 1 to 199 */
    int32_t anchorWidth;        /* 0x58 in */
    int32_t anchorHeight;       /* 0x5c in */
    CorvexPoint* anchorCorners; /* 0x60 in: anchor top-left corners */
    int32_t absentCount;        /* 0x68 in: used when 1 to 49; out: marks written */
    /* 4 bytes of padding */
    CorvexPaperMark* absentMarks; /* 0x70 in: the marks; out: the caller's array, filled */
    int32_t reserved78;           /* 0x78 */
    int32_t admissionType;        /* 0x7c in: zkz_Type; copied back */
    int32_t reserved80;           /* 0x80 */
    /* The admission grid, type 1 only (copied back for type 1). */
    int32_t gridColumns;      /* 0x84 */
    int32_t gridRows;         /* 0x88 */
    int32_t gridBubbleTotal;  /* 0x8c used when 1 to 199 */
    int32_t gridBubbleWidth;  /* 0x90 */
    int32_t gridBubbleHeight; /* 0x94 */
    int32_t gridStyle;        /* 0x98 */
    int32_t gridLayout;       /* 0x9c */
    CorvexPoint* gridCorners; /* 0xa0 in: bubble corners, column by column;
                                 out: receives the corrected corners */
    char* gridText;           /* 0xa8 out: receives the admission number (at most 50 bytes) */
    int32_t reservedB0;       /* 0xb0 */
    int32_t workX;            /* 0xb4 in: admission working box; out: the corrected box */
    int32_t workY;            /* 0xb8 */
    int32_t workWidth;        /* 0xbc */
    int32_t workHeight;       /* 0xc0 */
    int32_t reservedC4;       /* 0xc4 */
    int32_t reservedC8;       /* 0xc8 */
    /* The admission code, other types. */
    int32_t codeLength;  /* 0xcc out: length of the code text written */
    int32_t reservedD0;  /* 0xd0 */
    int32_t blockX;      /* 0xd4 in: admission template box; copied back */
    int32_t blockY;      /* 0xd8 */
    int32_t blockWidth;  /* 0xdc */
    int32_t blockHeight; /* 0xe0 */
    int32_t reservedE4;  /* 0xe4 */
    int32_t reservedE8;  /* 0xe8 */
    /* 4 bytes of padding */
    char* codeText;         /* 0xf0 out: receives the found code's text (at most 50 bytes) */
    int32_t reservedF8;     /* 0xf8 */
    int32_t admissionState; /* 0xfc in; copied back, 2 when a code was found */
    int32_t reserved100;    /* 0x100 */
    int32_t itemCount;      /* 0x104 in: used when 1 to 199; out: items written */
    CorvexPaperItem* items; /* 0x108 in: the items; out: the caller's array, filled */
    int32_t rotationStatus; /* 0x110 out: 1 not measured, 2 kept, 3 rotated */
    int32_t scaleStatus;    /* 0x114 out: 1 failed, 2 done */
    int32_t blockStatus;    /* 0x118 out: 1 block or a group not found, 2 otherwise */
    int32_t reserved11c;    /* 0x11c */
} CorvexPaper;

/*
 * Recognises the front side of a sheet from one image file against `paper`:
 * skew from the page code (0.3 up to 3 degrees: the image is turned and
 * written back over image_path), scale, admission number, question groups,
 * absent marks and items. Fills *result and returns 1; returns 0 with
 * nothing written when the image is skewed by 3 degrees or more, cannot be
 * decoded, or an argument is null.
 */
CORVEX_API int RecognizePaper(const char* image_path, CorvexPaper paper, CorvexPaper* result);

/*
 * As RecognizePaper, aligned by the anchors instead: when exactly three
 * anchors are found, every template position is mapped through the affine
 * transform they give (rounded down); no scale step and no question group
 * location take place.
 */
CORVEX_API int RecognizePaper_DWD(const char* image_path, CorvexPaper paper, CorvexPaper* result);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
#define CORVEX_PAPER_OFFSET(type, field, at) \
    static_assert(offsetof(type, field) == (at), #type "." #field " moved")
CORVEX_PAPER_OFFSET(CorvexPaper, anchorHeight, 0x5c);
CORVEX_PAPER_OFFSET(CorvexPaper, anchorCorners, 0x60);
CORVEX_PAPER_OFFSET(CorvexPaper, absentCount, 0x68);
CORVEX_PAPER_OFFSET(CorvexPaper, absentMarks, 0x70);
CORVEX_PAPER_OFFSET(CorvexPaper, admissionType, 0x7c);
CORVEX_PAPER_OFFSET(CorvexPaper, gridCorners, 0xa0);
CORVEX_PAPER_OFFSET(CorvexPaper, gridText, 0xa8);
CORVEX_PAPER_OFFSET(CorvexPaper, workX, 0xb4);
CORVEX_PAPER_OFFSET(CorvexPaper, codeLength, 0xcc);
CORVEX_PAPER_OFFSET(CorvexPaper, blockX, 0xd4);
CORVEX_PAPER_OFFSET(CorvexPaper, codeText, 0xf0);
CORVEX_PAPER_OFFSET(CorvexPaper, admissionState, 0xfc);
CORVEX_PAPER_OFFSET(CorvexPaper, itemCount, 0x104);
CORVEX_PAPER_OFFSET(CorvexPaper, items, 0x108);
CORVEX_PAPER_OFFSET(CorvexPaper, rotationStatus, 0x110);
static_assert(sizeof(CorvexPaper) == 0x120, "CorvexPaper size");
#undef CORVEX_PAPER_OFFSET
#else
_Static_assert(sizeof(CorvexPaper) == 0x120, "CorvexPaper size");
#endif

#endif /* CORVEX_PAPER_H */
