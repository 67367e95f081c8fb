/*
 * Fenvex: the older build of the sheet recognition engine, plain C
 * interface. It exports RecognizePaper (in its older form below),
 * DetectBarcode and RecognizePage1 (the single-page recogniser, the same as
 * the engine's); nothing else.
 *
 * FenvexPaper is the older binary template of one side (224 bytes): the same
 * structure is the template (passed by value) and the result (filled through
 * a pointer). Every list is a count followed by a pointer; a list whose count
 * lies outside its accepted range is ignored. The list elements are those of
 * the engine's binary templates (corvex_paper_elements.h).
 *
 * Ownership: the caller allocates every array and text buffer, in the
 * template and in the result alike. The result's element arrays and their
 * corner and text buffers must be laid out like the template's: element i of
 * a result array receives at most as many corners and text bytes as element i
 * of the template array holds. Texts are copied without a terminating zero,
 * so the caller zero-fills its text buffers beforehand.
 *
 * Every export is safe to call from several threads at once, never lets an
 * exception out, and never rotates or rewrites an image file.
 *
 * The engine's corvex_paper.h declares a different RecognizePaper: a program
 * uses one library or the other, never both headers in one file.
 */
#ifndef FENVEX_H
#define FENVEX_H

#include <stdint.h>

#include "corvex_paper_elements.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FENVEX_API __attribute__((visibility("default")))

typedef struct FenvexPaper {
    int32_t side; /* 0x00 copied back */
    /* The printed frame that aligns the side: its box on the template. The
     * frame is searched from 50 pixels left of and above the box, in a region
     * 50 pixels wider and higher. An empty box means no frame. */
    int32_t frameX;               /* 0x04 in */
    int32_t frameY;               /* 0x08 in */
    int32_t frameWidth;           /* 0x0c in */
    int32_t frameHeight;          /* 0x10 in */
    int32_t frameOffsetX;         /* 0x14 out: found frame top-left minus the box's */
    int32_t frameOffsetY;         /* 0x18 out */
    int32_t frameAngle;           /* 0x1c out: the frame's turn, hundredths of a degree,
                                     positive clockwise as displayed */
    int32_t frameStatus;          /* 0x20 out: 1 not found, 2 found */
    int32_t absentCount;          /* 0x24 in: used when 1 to 49; out: marks written */
    CorvexPaperMark* absentMarks; /* 0x28 in: the marks; out: the caller's array, filled */
    int32_t admissionType;        /* 0x30 in: 1 a bubble grid, else a printed code;
                                     copied back */
    /* The admission grid, type 1 only (copied back for type 1). */
    int32_t gridColumns;      /* 0x34 */
    int32_t gridRows;         /* 0x38 digits per column; 10 when not 1 to 10 */
    int32_t gridBubbleTotal;  /* 0x3c used when 1 to 199 */
    int32_t gridBubbleWidth;  /* 0x40 */
    int32_t gridBubbleHeight; /* 0x44 */
    int32_t gridStyle;        /* 0x48 */
    int32_t gridLayout;       /* 0x4c */
    CorvexPoint* gridCorners; /* 0x50 in: bubble corners, column by column;
                                 out: receives the placed corners (type 1) */
    char* admissionText;      /* 0x58 out: the admission number (type 1) or the
                                 code found in the block (other types), at most
                                 50 bytes */
    int32_t blockX;           /* 0x60 in: admission block box; out: the placed box */
    int32_t blockY;           /* 0x64 */
    int32_t blockWidth;       /* 0x68 */
    int32_t blockHeight;      /* 0x6c */
    int32_t admissionState;   /* 0x70 out: 2 when a number or code was read */
    int32_t admissionLength;  /* 0x74 out: bytes written into admissionText */
    int32_t itemCount;        /* 0x78 in: used when 1 to 199; out: items written */
    int32_t blockStatus;      /* 0x7c out: 1 no block code or a group not found, 2 otherwise */
    CorvexPaperItem* items;   /* 0x80 in: the items; out: the caller's array, filled */
    int32_t groupOffsetX;     /* 0x88 out: displacement of the last question group read */
    int32_t groupOffsetY;     /* 0x8c */
    int32_t reserved[20];     /* 0x90 to 0xdc unchanged */
} FenvexPaper;

/*
 * Recognises one side of a sheet from one image file against the older
 * template `paper`: the printed frame gives an offset and a turn, and every
 * template position is turned about the frame box's top-left corner and moved
 * by the offset (rounded down); then the admission number, the question groups
 * (by their printed numbers), the absent marks and the items are read. Fills
 * *result and returns 1; returns 0 with nothing written when the image cannot
 * be decoded or an argument is null. The image file is never rewritten.
 */
FENVEX_API int RecognizePaper(const char* image_path, FenvexPaper paper, FenvexPaper* result);

/*
 * Reads the sheet barcode of one image: the data of the first decoded symbol
 * longer than 11 bytes is copied into out_text (at most 50 bytes and the
 * zero). Returns 1 when a symbol was found, else 0. The file is never turned
 * or rewritten, whatever the code's orientation.
 */
FENVEX_API unsigned char DetectBarcode(const char* image_path, char* out_text);

#ifdef __cplusplus
}

#include <cstddef>
static_assert(offsetof(FenvexPaper, absentMarks) == 0x28, "FenvexPaper.absentMarks moved");
static_assert(offsetof(FenvexPaper, gridCorners) == 0x50, "FenvexPaper.gridCorners moved");
static_assert(offsetof(FenvexPaper, admissionText) == 0x58, "FenvexPaper.admissionText moved");
static_assert(offsetof(FenvexPaper, items) == 0x80, "FenvexPaper.items moved");
static_assert(offsetof(FenvexPaper, reserved) == 0x90, "FenvexPaper.reserved moved");
static_assert(sizeof(FenvexPaper) == 224, "FenvexPaper size");
#else
_Static_assert(sizeof(FenvexPaper) == 224, "FenvexPaper size");
#endif

#endif /* FENVEX_H */
