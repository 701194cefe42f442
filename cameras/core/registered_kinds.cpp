// The registration table of camera kinds: the one place of the core that names them. A kind's header
// declares its name and its planning function (see camera_kind.h); its row here makes the connect
// document hand it its entries.
#include "camera_kind.h"

#include "virtual_kind.h"
#ifdef ORVANE_HAVE_GENICAM
#include "genicam_kind.h"
#endif

namespace OrvaneCameras {

const std::vector<CameraKind>& registeredCameraKinds() {
    // The first row is the kind of an entry that names none.
    static const std::vector<CameraKind> kinds = {
        {VirtualKindName, &planVirtualCameras},
#ifdef ORVANE_HAVE_GENICAM
        {GenicamKindName, &planGenicamCameras},
#endif
    };
    return kinds;
}

}  // namespace OrvaneCameras
