// The C ABI's facade entries: creation, disposal and the twenty operations, each one call of the bridge's
// facade with the caller's texts as they came and the facade's errors turned into the error record.
#include <clocale>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "error_record.h"
#include "managed_frame_route.h"
#include "native_texts.h"
#include "orvane/orvane.h"
#include "orvane_dotnet/orvane_dotnet.h"

/// The facade behind one managed facade. The managed side frees it only when no call can reach it any
/// more, so a call racing Dispose meets a disposed facade (which refuses it) rather than freed memory.
struct OrvaneDotnetFacade {
    // An empty `route` passes through as it is, so the facade's own constructor decides what a
    // missing callback means. An exception from there leaves no wrapper behind.
    OrvaneDotnetFacade(const System::String& name, std::shared_ptr<OrvaneIFCli::IOrvaneCallback> route)
        : facade(name, std::move(route)) {}

    // Held by value, so it lives exactly as long as the wrapper, and deleting the wrapper runs the
    // facade's destructor.
    OrvaneIFCli::OrvaneIFCli facade;
};

namespace {

using OrvaneDotnet::guarded;
using OrvaneDotnet::guardedVoid;
using OrvaneDotnet::newTexts;
using OrvaneDotnet::textOf;

// Wraps a single text as a list of one, so that it crosses the boundary and is freed just like a
// camera list. It allocates and can throw, so call it inside a guarded call.
OrvaneDotnetTexts* oneText(System::String text) { return newTexts(std::vector<System::String>{std::move(text)}); }

}  // namespace

extern "C" {

// Returns null with `error` filled when construction fails. `error` itself must not be null,
// because guarded() writes to it before it runs the call. A non-null result belongs to the caller
// until orvane_dotnet_free.
OrvaneDotnetFacade* orvane_dotnet_create(const uint16_t* name, int32_t nameLength, OrvaneDotnetFrameEntry entry,
                                         void* context, OrvaneDotnetError* error) {
    return guarded(error, static_cast<OrvaneDotnetFacade*>(nullptr), [&] {
        // No entry is no callback: the facade refuses that itself, before it converts the name.
        std::shared_ptr<OrvaneIFCli::IOrvaneCallback> route;
        // `context` is stored unread and comes back in the frame records, so a null one is fine
        // here.
        if (entry != nullptr) route = std::make_shared<OrvaneDotnet::ManagedFrameRoute>(entry, context);
        // If the name conversion or the facade's constructor throws, the language releases the new
        // storage and the route's pointer drops its reference, so a failed creation has nothing to
        // free.
        return new OrvaneDotnetFacade(textOf(name, nameLength), std::move(route));
    });
}

// Needs neither a facade nor an error record, so managed code can ask from within its frame
// handler. The bool becomes 1 or 0 because the ABI speaks in fixed-width integers.
int32_t orvane_dotnet_insideFrameHandler(void) { return OrvaneIFCli::OrvaneIFCli::isInsideFrameHandler() ? 1 : 0; }

// The locale belongs to the whole process, so call this before other threads start work that
// depends on it.
void orvane_dotnet_useEnvironmentCodePage(void) {
    // Only the character type, and only when nothing chose one: numbers and messages keep their locale.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Programs start in the "C" locale, so that name means no choice was made yet. An empty name
    // asks for the environment's locale; if that is unavailable, setlocale changes nothing. After
    // a switch to, say, a UTF-8 locale, a second call fails this comparison and does nothing.
    if (current != nullptr && (std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0))
        (void)std::setlocale(LC_CTYPE, "");
}

// Disposes of the facade but keeps the wrapper allocated, so later operations still have an object
// that can refuse them. orvane_dotnet_free must still follow.
void orvane_dotnet_dispose(OrvaneDotnetFacade* facade, OrvaneDotnetError* error) {
    guardedVoid(error, [&] { facade->facade.Dispose(); });
}

// A null pointer is accepted and does nothing. Text lists returned earlier are separate
// allocations and still need orvane_dotnet_freeTexts.
void orvane_dotnet_free(OrvaneDotnetFacade* facade) {
    // The facade's destructor disposes of it if nobody did and never throws.
    delete facade;
}

// The 0 returned on failure can also be a genuine result, so the caller has to look at
// `error->kind` to tell them apart. The same holds for the other operations that return an
// integer.
int32_t orvane_dotnet_connectOrvane(OrvaneDotnetFacade* facade, const uint16_t* config, int32_t configLength,
                                    OrvaneDotnetError* error) {
    return guarded(error, 0, [&] { return facade->facade.connectOrvane(textOf(config, configLength)); });
}

int32_t orvane_dotnet_disconnectOrvane(OrvaneDotnetFacade* facade, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] { return facade->facade.disconnectOrvane(); });
}

OrvaneDotnetTexts* orvane_dotnet_getCameraList(OrvaneDotnetFacade* facade, OrvaneDotnetError* error) {
    return guarded(error, static_cast<OrvaneDotnetTexts*>(nullptr), [&] {
        std::vector<System::String> items;
        for (const System::String& cameraId : facade->facade.getCameraList()) items.push_back(cameraId);
        // An empty camera list still yields a non-null object with a count of 0, which keeps it
        // distinct from the null that signals a failure.
        return newTexts(std::move(items));
    });
}

int32_t orvane_dotnet_prepareGrab(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                  const uint16_t* param, int32_t paramLength, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] {
        // The texts are converted inside the lambda, so running out of memory during a conversion
        // also ends up in the error record instead of crossing the C boundary.
        return facade->facade.prepareGrab(textOf(cameraId, cameraIdLength), textOf(param, paramLength));
    });
}

// The scan number is unsigned here, but the frame record carries it signed: 4294967295 comes back
// to the frame entry as -1.
int32_t orvane_dotnet_startGrab(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                uint32_t scanId, uint32_t frameCount, const uint16_t* inspectParam,
                                int32_t inspectParamLength, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] {
        return facade->facade.startGrab(textOf(cameraId, cameraIdLength), scanId, frameCount,
                                        textOf(inspectParam, inspectParamLength));
    });
}

int32_t orvane_dotnet_stopGrab(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                               OrvaneDotnetError* error) {
    return guarded(error, 0, [&] { return facade->facade.stopGrab(textOf(cameraId, cameraIdLength)); });
}

// C linkage has no overloading, so the facade's two swtrigger overloads need two exported names. A
// null `imagePath` still selects the two-text overload, with a null string; it does not fall back
// to the other one.
int32_t orvane_dotnet_swtriggerImage(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                     const uint16_t* imagePath, int32_t imagePathLength, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] {
        return facade->facade.swtrigger(textOf(cameraId, cameraIdLength), textOf(imagePath, imagePathLength));
    });
}

int32_t orvane_dotnet_swtrigger(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                OrvaneDotnetError* error) {
    return guarded(error, 0, [&] { return facade->facade.swtrigger(textOf(cameraId, cameraIdLength)); });
}

int32_t orvane_dotnet_setExposure(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                  int32_t value, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] { return facade->facade.setExposure(textOf(cameraId, cameraIdLength), value); });
}

int32_t orvane_dotnet_getExposure(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                  OrvaneDotnetError* error) {
    return guarded(error, 0, [&] { return facade->facade.getExposure(textOf(cameraId, cameraIdLength)); });
}

int32_t orvane_dotnet_setGain(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                              int32_t value, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] { return facade->facade.setGain(textOf(cameraId, cameraIdLength), value); });
}

int32_t orvane_dotnet_getGain(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                              OrvaneDotnetError* error) {
    return guarded(error, 0, [&] { return facade->facade.getGain(textOf(cameraId, cameraIdLength)); });
}

int32_t orvane_dotnet_setCameraSetting(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                       const uint16_t* param, int32_t paramLength, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] {
        return facade->facade.setCameraSetting(textOf(cameraId, cameraIdLength), textOf(param, paramLength));
    });
}

OrvaneDotnetTexts* orvane_dotnet_getCameraSetting(OrvaneDotnetFacade* facade, const uint16_t* cameraId,
                                                  int32_t cameraIdLength, OrvaneDotnetError* error) {
    return guarded(error, static_cast<OrvaneDotnetTexts*>(nullptr),
                   [&] { return oneText(facade->facade.getCameraSetting(textOf(cameraId, cameraIdLength))); });
}

int32_t orvane_dotnet_changeRunMode(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                    int32_t mode, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] {
        // The mode crosses as its plain number and getRunMode casts it back the same way, so
        // renumbering the enum would change the ABI.
        return facade->facade.changeRunMode(textOf(cameraId, cameraIdLength), static_cast<OrvaneIFCli::RunMode>(mode));
    });
}

int32_t orvane_dotnet_getRunMode(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                 OrvaneDotnetError* error) {
    return guarded(error, 0, [&] {
        // The cast happens inside the lambda because guarded() takes its result type from the
        // failure value 0, an integer.
        return static_cast<int32_t>(facade->facade.getRunMode(textOf(cameraId, cameraIdLength)));
    });
}

int32_t orvane_dotnet_hookCommand(OrvaneDotnetFacade* facade, const uint16_t* cameraId, int32_t cameraIdLength,
                                  const uint16_t* param, int32_t paramLength, OrvaneDotnetError* error) {
    return guarded(error, 0, [&] {
        return facade->facade.hookCommand(textOf(cameraId, cameraIdLength), textOf(param, paramLength));
    });
}

OrvaneDotnetTexts* orvane_dotnet_getInterfaceVersion(OrvaneDotnetFacade* facade, OrvaneDotnetError* error) {
    // The failure value needs its type spelled out: a bare nullptr would make guarded() deduce
    // nullptr_t as its result type.
    return guarded(error, static_cast<OrvaneDotnetTexts*>(nullptr),
                   [&] { return oneText(facade->facade.getInterfaceVersion()); });
}

OrvaneDotnetTexts* orvane_dotnet_getAdapterVersion(OrvaneDotnetFacade* facade, OrvaneDotnetError* error) {
    return guarded(error, static_cast<OrvaneDotnetTexts*>(nullptr),
                   [&] { return oneText(facade->facade.getAdapterVersion()); });
}

// There is no result to return, so the error record is the one sign that the message was not
// logged.
void orvane_dotnet_logging(OrvaneDotnetFacade* facade, const uint16_t* message, int32_t messageLength,
                           OrvaneDotnetError* error) {
    guardedVoid(error, [&] { facade->facade.logging(textOf(message, messageLength)); });
}

}  // extern "C"
