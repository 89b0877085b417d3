/* The binary interface between Tellmark and an in-process automation server: a shared library
 * that creates objects by class id and hands out interfaces by interface id.
 *
 * Plain C so that a server can be written in any language and built apart from Tellmark. An
 * object is a pointer to a struct whose first member points to its method table. The first three
 * places of every method table are QueryInterface, AddRef and Release; the further places are
 * plain function pointers that the caller casts back to the method's own signature.
 *
 * Strings and variants cross the boundary by value; their text buffers are allocated with the
 * process's malloc through the inline helpers below, so either side may free what the other
 * allocated. */
#ifndef TELLMARK_AUTOMATION_ABI_H
#define TELLMARK_AUTOMATION_ABI_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every call: zero or positive is success, negative is failure. */
typedef int32_t tmResult;
#define TM_OK ((tmResult)0)
#define TM_E_FAIL ((tmResult)-1)              /* unspecified failure */
#define TM_E_NOINTERFACE ((tmResult)-2)       /* the object does not offer the interface */
#define TM_E_INVALIDARG ((tmResult)-3)        /* an argument has the wrong type or value */
#define TM_E_CLASSNOTAVAILABLE ((tmResult)-4) /* the library does not serve the class */
#define TM_E_OUTOFMEMORY ((tmResult)-5)
#define TM_E_NOTIMPL ((tmResult)-6)
#define TM_FAILED(r) ((r) < 0)

/* A class or interface id: the 16 bytes of {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in the order in
 * which the hexadecimal digits are written. */
typedef struct tmGuid {
    uint8_t bytes[16];
} tmGuid;

static inline int tmGuidEqual(const tmGuid* a, const tmGuid* b) {
    return memcmp(a->bytes, b->bytes, sizeof a->bytes) == 0;
}

/* The interface that every object offers: only the three methods of places 1 to 3.
 * {7E11A0C5-3B52-4D8E-A0F4-2C61D9B0E7A1} */
static const tmGuid TM_IID_OBJECT = {{0x7E, 0x11, 0xA0, 0xC5, 0x3B, 0x52, 0x4D, 0x8E, 0xA0, 0xF4,
                                      0x2C, 0x61, 0xD9, 0xB0, 0xE7, 0xA1}};

/* A counted string: a pointer to the first of `length` bytes, with a NUL after them and the
 * length stored in the four bytes before them. The null pointer is the empty string. */
typedef char* tmString;

static inline tmString tmStringAlloc(const char* data, uint32_t length) {
    char* block = (char*)malloc(sizeof(uint32_t) + (size_t)length + 1);
    if (!block)
        return NULL;
    memcpy(block, &length, sizeof length);
    if (length)
        memcpy(block + sizeof(uint32_t), data, length);
    block[sizeof(uint32_t) + length] = '\0';
    return block + sizeof(uint32_t);
}

static inline uint32_t tmStringLength(const tmString s) {
    uint32_t length = 0;
    if (s)
        memcpy(&length, s - sizeof(uint32_t), sizeof length);
    return length;
}

static inline void tmStringFree(tmString s) {
    if (s)
        free(s - sizeof(uint32_t));
}

/* A tagged value. A variant owns its string; tmVariantClear frees it and leaves the variant
 * empty. */
enum { TM_VT_EMPTY = 0, TM_VT_NULL = 1, TM_VT_INT32 = 2, TM_VT_STRING = 3 };

typedef struct tmVariant {
    uint16_t type;
    uint16_t reserved;
    union {
        int32_t int32;
        tmString string;
    } value;
} tmVariant;

static inline void tmVariantInit(tmVariant* v) {
    memset(v, 0, sizeof *v);
}

static inline void tmVariantClear(tmVariant* v) {
    if (v->type == TM_VT_STRING)
        tmStringFree(v->value.string);
    tmVariantInit(v);
}

/* Objects and method tables. */
typedef struct tmObject tmObject;
typedef void (*tmMethod)(void);

typedef tmResult (*tmQueryInterfaceMethod)(tmObject* self, const tmGuid* interfaceId,
                                           tmObject** out);
typedef uint32_t (*tmAddRefMethod)(tmObject* self);
typedef uint32_t (*tmReleaseMethod)(tmObject* self);
/* A method whose three arguments are variants (in, in, out). */
typedef tmResult (*tmVariant3Method)(tmObject* self, tmVariant* a1, tmVariant* a2, tmVariant* a3);

typedef struct tmMethodTable {
    tmQueryInterfaceMethod QueryInterface; /* place 1: AddRefs and hands out the interface */
    tmAddRefMethod AddRef;                 /* place 2 */
    tmReleaseMethod Release;               /* place 3: frees the object at the last release */
    uint32_t placeCount;                   /* places in the table, these three included */
    const tmMethod* further;               /* places 4 .. placeCount; an entry may be null */
} tmMethodTable;

struct tmObject {
    const tmMethodTable* methods;
};

/* Every in-process server exports this function under this name. It creates an object of the
 * class and hands out the interface with one reference held by the caller; it answers
 * TM_E_CLASSNOTAVAILABLE for a class it does not serve and TM_E_NOINTERFACE for an interface
 * that the class does not offer. */
#define TM_AUTOMATION_ENTRY_NAME "tmAutomationCreateInstance"
typedef tmResult (*tmCreateInstanceFunction)(const tmGuid* classId, const tmGuid* interfaceId,
                                             tmObject** out);

#ifdef __cplusplus
}
#endif

#endif /* TELLMARK_AUTOMATION_ABI_H */
