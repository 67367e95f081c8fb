/*
 * Bubblis: answer recognition library, plain C interface.
 *
 * Every export is safe to call from several threads at once, keeps nothing
 * between calls and never lets an exception out; failure is a 0 result. Paths
 * and texts are zero-terminated UTF-8 byte strings. No export returns memory
 * of its own: results go into buffers the caller owns.
 *
 * Lifecycle of a recognition call (Init and Shutdown are optional and do nothing):
 *   copy the template text into a buffer of at least strlen(template) + 1 bytes;
 *   if (BubblisDoubleJson(front, back, buffer) == 1) { buffer holds the reading }
 *   else { buffer still holds the template }
 *
 * Template adjustment:
 *   double transform[6];
 *   if (MaskPoisition(drawn, placed, transform)) { for each point: FitTemp(point, transform); }
 *
 * The cJSON interface (cJSON_Parse, cJSON_Print, cJSON_free, ...) is reachable
 * through the library's handle; texts it returns are released with cJSON_free.
 */
#ifndef BUBBLIS_H
#define BUBBLIS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BUBBLIS_API __attribute__((visibility("default")))

/* A set of anchors as the template adjustment window keeps it (164 bytes). */
typedef struct BubblisAnchorSet {
    int32_t count;          /* entries in use, at most 10 */
    int32_t widths[10];     /* carried for the caller, not read */
    int32_t heights[10];    /* carried for the caller, not read */
    int32_t corners[10][2]; /* x then y, pixels */
} BubblisAnchorSet;

/*
 * Reads one sheet: the front and back images against the template document in
 * `document` (zero-terminated). Returns 1 when the reading document was written
 * over the template from the first byte, 0 when nothing was written: a null or
 * empty document, a template that cannot be read (not JSON, more than two
 * sides, a list beyond the library's capacities), or a reading longer than the
 * template text. The call never writes past strlen(template) + 1 bytes. An
 * empty or null path skips its side. Recognition errors (unreadable image,
 * anchors not found, ...) still give 1 with status 2 in the reading.
 */
BUBBLIS_API int32_t BubblisDoubleJson(const char* front_path, const char* back_path,
                                      char* document);

/*
 * Moves `point` (x, y) through the affine transform (a, b, c, d, e, f):
 * x' = a x + b y + c, y' = d x + e y + f, truncated toward zero. Returns 1, or 0
 * with the point untouched when either pointer is null.
 */
BUBBLIS_API unsigned char FitTemp(int32_t* point, const double* transform);

/*
 * Writes into transform[0..5] the affine transform (a, b, c, d, e, f) that maps
 * the first three corners of `first` exactly onto those of `second`. Returns 0
 * without writing when the counts differ, are below three, either set's three
 * corners lie on a line, or `transform` is null.
 */
BUBBLIS_API unsigned char MaskPoisition(BubblisAnchorSet first, BubblisAnchorSet second,
                                        double* transform);

/*
 * Test entry: recognises the image at `image_path` against a built-in template
 * and discards the reading. Returns 1 (0 only when out of memory).
 */
BUBBLIS_API unsigned char Bubblis(const char* image_path);

/* Both return 1 and change nothing; calling them is not required. */
BUBBLIS_API unsigned char Init(void);
BUBBLIS_API unsigned char Shutdown(void);

/*
 * Writes "0123456789" fifty times (500 bytes, no terminating zero) into
 * `buffer`, which must hold at least 500 bytes; the first two arguments are
 * ignored. Returns 1.
 */
BUBBLIS_API int32_t add(int32_t ignored_a, int32_t ignored_b, char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* BUBBLIS_H */
