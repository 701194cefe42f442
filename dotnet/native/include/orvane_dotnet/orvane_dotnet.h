/* The C ABI that the managed assembly OrvaneIFCli.dll calls: the facade's twenty operations, its creation
   and disposal, and the frame route, with no C++ exception, type or allocator crossing to the caller. */
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define ORVANE_DOTNET_API __declspec(dllexport)
#else
#define ORVANE_DOTNET_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Texts cross as UTF-16 units with their count; a null pointer is a null text (count ignored), and zero
   units and unpaired surrogates cross as they are. */

/** What kind of error a call ended with; the managed side raises the exception of the same name. */
typedef enum OrvaneDotnetErrorKind {
    OrvaneDotnetNoError = 0,
    OrvaneDotnetArgumentNull = 1,        /* texts: message, parameter name */
    OrvaneDotnetArgument = 2,            /* texts: message without the parameter name, parameter name */
    OrvaneDotnetArgumentOutOfRange = 3,  /* texts: message, parameter name */
    OrvaneDotnetInvalidOperation = 4,    /* texts: message */
    OrvaneDotnetObjectDisposed = 5,      /* texts: message, object name */
    OrvaneDotnetInsufficientMemory = 6,  /* texts: message */
    OrvaneDotnetOutOfMemory = 7,         /* texts: message (std::bad_alloc included) */
    OrvaneDotnetSystemError = 8,         /* another runtime exception; texts: message */
    OrvaneDotnetNativeError = 9          /* a C++ exception of the runner or jsoncpp; texts: what(), its type */
} OrvaneDotnetErrorKind;

/** Texts that the library made and owns until orvane_dotnet_freeTexts. */
typedef struct OrvaneDotnetTexts OrvaneDotnetTexts;

/** Filled by every call that can fail: kind 0 and texts null on success. The texts belong to the caller,
    who frees them with orvane_dotnet_freeTexts; texts may be null for an error without memory to tell it. */
typedef struct OrvaneDotnetError {
    int32_t kind;
    OrvaneDotnetTexts* texts;
} OrvaneDotnetError;

/** One frame as the frame entry receives it; valid only during that call, like the pixels. */
typedef struct OrvaneDotnetFrame {
    const uint16_t* cameraId;
    int32_t cameraIdLength;
    int32_t scanId;   /* the runner's unsigned number, bit for bit */
    int32_t frameSeq; /* likewise */
    int32_t width;    /* the low 32 bits of the runner's 64-bit width */
    int32_t height;
    int32_t channel;
    int32_t bitDepth;
    void* image;      /* the runner's pixel address */
    const uint16_t* extraData;
    int32_t extraDataLength;
    void* context;    /* what the facade was created with, as it came */
} OrvaneDotnetFrame;

/** Called on the runner's thread for every frame; returns 0, or nonzero after it stored its failure
    with orvane_dotnet_setFrameError, which then goes to the runner's log. Must not unwind. */
typedef int32_t (*OrvaneDotnetFrameEntry)(const OrvaneDotnetFrame* frame);

/** One facade: the bridge's facade and its frame route. */
typedef struct OrvaneDotnetFacade OrvaneDotnetFacade;

/** Returns the number of texts. */
ORVANE_DOTNET_API int32_t orvane_dotnet_textCount(const OrvaneDotnetTexts* texts);
/** Returns text `index` (below the count) and stores its unit count; null for a null text. */
ORVANE_DOTNET_API const uint16_t* orvane_dotnet_textAt(const OrvaneDotnetTexts* texts, int32_t index, int32_t* length);
/** Frees texts the library returned; null does nothing. */
ORVANE_DOTNET_API void orvane_dotnet_freeTexts(OrvaneDotnetTexts* texts);

/** Creates the facade over the runner `name` with frames going to `entry` (null: no callback, which the
    facade refuses), each frame record carrying `context`. Returns null and fills `error` when the facade
    refuses or the factory fails. */
ORVANE_DOTNET_API OrvaneDotnetFacade* orvane_dotnet_create(const uint16_t* name, int32_t nameLength,
                                                           OrvaneDotnetFrameEntry entry, void* context,
                                                           OrvaneDotnetError* error);
/** Disposes of the facade: the runner is destroyed, and no frame enters `entry` after this returns. The
    facade stays allocated (its operations then fail as disposed) until orvane_dotnet_free. */
ORVANE_DOTNET_API void orvane_dotnet_dispose(OrvaneDotnetFacade* facade, OrvaneDotnetError* error);
/** Frees the facade, disposing of it first if that was not done; no call on it may be under way or follow. */
ORVANE_DOTNET_API void orvane_dotnet_free(OrvaneDotnetFacade* facade);
/** Returns 1 while the calling thread runs a facade's frame handler, 0 otherwise: a process that ends
    there cannot destroy its runners, whose Destroy would wait for this very thread. */
ORVANE_DOTNET_API int32_t orvane_dotnet_insideFrameHandler(void);
/** Takes the C library's character type (LC_CTYPE, which decides the texts' code page) from the
    environment when the process is still in the C locale, as a program that never chose one is: the
    runtime of a .NET program leaves it there, Mono does not. A locale the process chose stays. */
ORVANE_DOTNET_API void orvane_dotnet_useEnvironmentCodePage(void);
/** Stores the failure text of the frame entry running on the calling thread, for the runner's log. */
ORVANE_DOTNET_API void orvane_dotnet_setFrameError(const uint16_t* text, int32_t length);

/* The operations, on the caller's thread, with the facade's own conversions and results. On error the
   result is 0 (texts: null) and `error` says why. */
ORVANE_DOTNET_API int32_t orvane_dotnet_connectOrvane(OrvaneDotnetFacade* facade, const uint16_t* config,
                                                      int32_t configLength, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_disconnectOrvane(OrvaneDotnetFacade* facade, OrvaneDotnetError* error);
/** Returns the camera identifiers, one text each, in the runner's order. */
ORVANE_DOTNET_API OrvaneDotnetTexts* orvane_dotnet_getCameraList(OrvaneDotnetFacade* facade, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_prepareGrab(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                    int32_t cameraIdLength, const uint16_t* param,
                                                    int32_t paramLength, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_startGrab(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                  int32_t cameraIdLength, uint32_t scanId, uint32_t frameCount,
                                                  const uint16_t* inspectParam, int32_t inspectParamLength,
                                                  OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_stopGrab(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                 int32_t cameraIdLength, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_swtriggerImage(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                       int32_t cameraIdLength, const uint16_t* imagePath,
                                                       int32_t imagePathLength, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_swtrigger(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                  int32_t cameraIdLength, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_setExposure(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                    int32_t cameraIdLength, int32_t value, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_getExposure(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                    int32_t cameraIdLength, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_setGain(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                int32_t cameraIdLength, int32_t value, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_getGain(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                int32_t cameraIdLength, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_setCameraSetting(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                         int32_t cameraIdLength, const uint16_t* param,
                                                         int32_t paramLength, OrvaneDotnetError* error);
/** Returns one text: the settings document as styled JSON. */
ORVANE_DOTNET_API OrvaneDotnetTexts* orvane_dotnet_getCameraSetting(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                                    int32_t cameraIdLength, OrvaneDotnetError* error);
/** `mode` by number, without a range test. */
ORVANE_DOTNET_API int32_t orvane_dotnet_changeRunMode(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                      int32_t cameraIdLength, int32_t mode, OrvaneDotnetError* error);
/** Returns the run mode's number, without a range test. */
ORVANE_DOTNET_API int32_t orvane_dotnet_getRunMode(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                   int32_t cameraIdLength, OrvaneDotnetError* error);
ORVANE_DOTNET_API int32_t orvane_dotnet_hookCommand(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                    int32_t cameraIdLength, const uint16_t* param,
                                                    int32_t paramLength, OrvaneDotnetError* error);
/** Returns one text. */
ORVANE_DOTNET_API OrvaneDotnetTexts* orvane_dotnet_getInterfaceVersion(OrvaneDotnetFacade* facade, OrvaneDotnetError* error);
/** Returns one text. */
ORVANE_DOTNET_API OrvaneDotnetTexts* orvane_dotnet_getAdapterVersion(OrvaneDotnetFacade* facade, OrvaneDotnetError* error);
ORVANE_DOTNET_API void orvane_dotnet_logging(OrvaneDotnetFacade* facade, const uint16_t* message, int32_t messageLength,
                                             OrvaneDotnetError* error);

#ifdef __cplusplus
}
#endif
