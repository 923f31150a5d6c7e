#pragma once

/* Mirtel: Base64 decoding and XLI decompression of Philips Sierra waveforms, and the mains notch
 * filter, behind a plain C interface.
 *
 * Every function works on the caller's buffers and on storage of its own call only, so calls may
 * run on several threads at once. The one exception is the notch filter set-up of
 * PhilipsNotchFilterInit, which PhilipsNotchFilter uses afterwards: it is kept per thread.
 *
 * Two families of decoders:
 * - the classic exports (PhilipsDecode64_*, PhilipsUncompressXLI) trust their caller to size the
 *   output: the Base64 decoders write 3 bytes per group of four characters, PhilipsUncompressXLI
 *   writes 16 x 5,500 samples (176,000 bytes) for a well-formed stream;
 * - the checked forms (*Checked*) take the input length and the output capacity and never write
 *   past either, whatever the input holds; they report malformed data instead of decoding it. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MIRTEL_EXPORT __attribute__((visibility("default")))

/* ---- BSTR: a length-prefixed 16-bit string, as the classic BSTR decoder takes it ---- */

typedef uint16_t* BSTR;

/* A new BSTR holding `length` characters of text (null text: zeros), followed by a terminating 0.
 * Null when memory runs out. */
MIRTEL_EXPORT BSTR MirtelAllocBSTR(const uint16_t* text, uint32_t length);
/* Frees a BSTR of MirtelAllocBSTR; null does nothing. */
MIRTEL_EXPORT void MirtelFreeBSTR(BSTR text);
/* The number of characters of a BSTR; 0 for null. */
MIRTEL_EXPORT uint32_t MirtelBSTRLength(BSTR text);

/* ---- Base64, classic forms ----
 * Groups of four characters; CR and LF before any character are skipped (and count against the
 * character count); a character outside the alphabet decodes as -1. Each full group writes three
 * bytes, also when it holds "="; a group cut short by the count writes the bytes its characters
 * carry. Result: (bytes decoded - number of "=") / 2. A count of 0 or less returns 0. */

/* Decodes a private copy of text and frees both the copy and the caller's text. */
MIRTEL_EXPORT int PhilipsDecode64_CComBSTR(BSTR text, unsigned char* out);
MIRTEL_EXPORT int PhilipsDecode64_TCHAR(const uint16_t* text, unsigned char* out, int count);
MIRTEL_EXPORT int PhilipsDecode64_char_8(const char* text, unsigned char* out, int count);

/* ---- Base64, checked forms ----
 * XML white space (blank, tab, CR, LF) is skipped anywhere. "=" may only pad the last group; a
 * last group of two or three characters without padding is accepted. Result: the number of bytes
 * decoded (every byte counted, padding excluded), or a negative MIRTEL_ERROR_* code. On an error
 * the bytes up to the fault may have been written; nothing is written at or past `capacity`. */

#define MIRTEL_ERROR_ARGUMENT (-1) /* null text or output with a non-zero count */
#define MIRTEL_ERROR_CAPACITY (-2) /* the decoded data does not fit the output */
#define MIRTEL_ERROR_FORMAT (-3)   /* a character outside the alphabet, misplaced "=", lone last character */
#define MIRTEL_ERROR_MEMORY (-4)   /* no working storage could be had */

/* The most bytes `count` characters can decode to: a safe output size for the checked decoders. */
MIRTEL_EXPORT size_t PhilipsDecode64MaxBytes(size_t count);

/* Frees the caller's text like PhilipsDecode64_CComBSTR. */
MIRTEL_EXPORT long long PhilipsDecode64Checked_CComBSTR(BSTR text, unsigned char* out, size_t capacity);
MIRTEL_EXPORT long long PhilipsDecode64Checked_TCHAR(const uint16_t* text, size_t count, unsigned char* out,
                                                     size_t capacity);
MIRTEL_EXPORT long long PhilipsDecode64Checked_char_8(const char* text, size_t count, unsigned char* out,
                                                      size_t capacity);

/* A text decoded in pieces as it arrives, never held whole: the checked decoders' rules, bytes and
 * errors, as if the pieces were one text. Start from a zeroed MirtelBase64Pieces, hand each piece in
 * order (its bytes go to out, at most capacity of them; result: how many, or a negative
 * MIRTEL_ERROR_* code), then end the text (its last group's bytes, at most 2, go to out; result as
 * for a piece). Once an error is answered, the text answers it for every later piece and its end. */
typedef struct MirtelBase64Pieces {
    unsigned char values[4]; /* of the group begun */
    int taken;               /* characters of that group, padding included */
    int padding;             /* "=" of that group */
    int ended;               /* a padded group ended the data */
    long long error;         /* 0, or the error answered */
} MirtelBase64Pieces;
MIRTEL_EXPORT long long PhilipsDecode64CheckedPiece(MirtelBase64Pieces* text, const char* piece, size_t count,
                                                    unsigned char* out, size_t capacity);
MIRTEL_EXPORT long long PhilipsDecode64CheckedEnd(MirtelBase64Pieces* text, unsigned char* out, size_t capacity);

/* ---- XLI decompression ----
 * An XLI stream is a row of chunks, chunk i carrying lead slot i (0 I, 1 II, 2 III, 3 aVR, 4 aVL,
 * 5 aVF, then the other leads as stored). A chunk: int32 N (little-endian), int16 unused, int16
 * first second-difference term, N bytes of 10-bit LZW codes. Slots 2 to 5 are stored as residuals
 * against values derived from I and II and are rebuilt here. */

/* Classic form: 16 chunks of 5,500 samples each, written one after the other into out.
 * Returns -1 as soon as a chunk's N is outside 0 to 12,000 (the chunks before it stay in out),
 * else the total decoded bytes / 2 (88,000 for a well-formed stream). A chunk whose string
 * expansion walks more than 4,000 links yields no bytes and the next chunk takes its place. */
MIRTEL_EXPORT int PhilipsUncompressXLI(const unsigned char* stream, int16_t* out);

/* What became of one chunk in the checked form. */
#define XLI_CHUNK_OK 0
#define XLI_CHUNK_MISSING 1        /* the stream ends before the chunk's header */
#define XLI_CHUNK_BAD_LENGTH 2     /* N is negative */
#define XLI_CHUNK_TRUNCATED 3      /* N reaches past the end of the stream */
#define XLI_CHUNK_BAD_CODE 4       /* a code that is neither known nor the next to be assigned */
#define XLI_CHUNK_SIZE 5           /* the chunk decodes to another count than samplesPerLead samples */
#define XLI_CHUNK_SOURCE_FAILED 6  /* a limb lead whose source leads I, II or III failed wholly */
#define XLI_CHUNK_UNREACHABLE 7    /* it follows a chunk whose length is broken */

/* Checked form: decodes `leads` chunks (1 to 16) of `samplesPerLead` samples each; lead i goes to
 * out[i * samplesPerLead]. Chunks of any length that the stream holds are accepted; each chunk is
 * decoded straight into its lead, the working storage beyond the LZW dictionary being at most a
 * quarter of one lead's bytes, and the time spent grows with the bytes decoded. Every chunk keeps its
 * own slot: a chunk that decodes to another sample count keeps what it decodes, cut or padded with
 * -32768 (missing samples) to samplesPerLead (XLI_CHUNK_SIZE), and so does a limb lead beyond the
 * samples its source leads hold (also XLI_CHUNK_SIZE); a chunk that fails otherwise fills
 * its slot with -32768. Why is recorded in chunkStatus[i] (when chunkStatus is not null; `leads`
 * entries) and the others decode on. Result: the number of chunks that did not decode to exactly
 * samplesPerLead samples (0 when all did), or a negative MIRTEL_ERROR_* code when the arguments are
 * unusable (null pointers, leads outside 1 to 16, samplesPerLead 0, capacity below leads x
 * samplesPerLead samples; nothing is written then) or working storage runs out. */
MIRTEL_EXPORT int PhilipsUncompressXLIChecked(const unsigned char* stream, size_t length, int16_t* out,
                                              size_t capacity, int leads, size_t samplesPerLead, int* chunkStatus);

/* Checked form with a room of its own for each lead: lead i goes to out[i], which holds samples[i]
 * samples (out[i] may be null where samples[i] is 0); a caller sizes each room by what its chunk
 * decodes to (PhilipsXLIDecodedSamples). Decodes as PhilipsUncompressXLIChecked does, samplesPerLead
 * being the count a chunk is expected to decode to: a chunk that decodes to more than its room is
 * cut there, the rest of a room after the samples decoded (or a limb lead's sources end) is -32768,
 * and a chunk whose room or decoded count is not samplesPerLead is XLI_CHUNK_SIZE. On return
 * samples[i] holds how many samples of room i were decoded. Result as PhilipsUncompressXLIChecked's
 * (MIRTEL_ERROR_ARGUMENT for null pointers where a room is given, or leads outside 1 to 16). */
MIRTEL_EXPORT int PhilipsUncompressXLILeads(const unsigned char* stream, size_t length, int16_t* const* out,
                                            size_t* samples, int leads, size_t samplesPerLead, int* chunkStatus);

/* The most samples any of the first `leads` chunks of the stream can decode to, following the
 * chunks as far as their lengths lie within the stream; 0 when none does. A caller sizes its
 * output by this before it trusts a sample count given elsewhere. */
MIRTEL_EXPORT size_t PhilipsXLIMaxSamplesPerLead(const unsigned char* stream, size_t length, int leads);

/* The samples each of the first `leads` chunks (1 to 16) of the stream really decodes to, into
 * samples[0 .. leads - 1], read from the LZW codes alone: nothing is decoded and no storage beyond
 * the dictionary is taken, the time growing with the chunks' bytes only. A chunk with a broken code,
 * or one the stream does not hold whole (nor any after it), counts 0. Result: 0, or a negative
 * MIRTEL_ERROR_* code (null pointers, leads outside 1 to 16, no storage for the dictionary). */
MIRTEL_EXPORT int PhilipsXLIDecodedSamples(const unsigned char* stream, size_t length, int leads, size_t* samples);

/* The most samples any of the first `leads` chunks (at most 16) of the stream really decodes to,
 * as PhilipsXLIDecodedSamples counts them; 0 when none decodes to any; MIRTEL_ERROR_MEMORY when
 * the dictionary cannot be had. */
MIRTEL_EXPORT long long PhilipsXLIDecodedSamplesPerLead(const unsigned char* stream, size_t length, int leads);

/* A short English text for an XLI_CHUNK_* value ("unknown status" for others). Static storage. */
MIRTEL_EXPORT const char* PhilipsXLIChunkStatusText(int status);

/* ---- Mains notch filter ----
 * Removes the mains frequency and its third harmonic in place. PhilipsNotchFilterInit sets the
 * filter up for this thread; PhilipsNotchFilter filters with that set-up, each call starting from
 * rest. A mains frequency or sample rate of 0 or less sets up a filter that changes nothing. */
MIRTEL_EXPORT void PhilipsNotchFilter(int16_t* samples, int count);
MIRTEL_EXPORT void PhilipsNotchFilterInit(int mainsHz, int sampleRateHz);

#ifdef __cplusplus
}
#endif
