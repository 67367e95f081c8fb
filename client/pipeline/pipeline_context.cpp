/*
 * Picks the context's own platform client, else the process-wide one current at the call.
 */
#include "pipeline/pipeline_context.h"

#include "service/web_service.h"

namespace tallisk {

TWebServiceClass* TPipelineContext::Service() const {
    return service != nullptr ? service : ZELK_WebService;
}

}  // namespace tallisk
