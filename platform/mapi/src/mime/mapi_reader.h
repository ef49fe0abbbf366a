// Reads an IMessage (properties, recipient table, attachments, embedded
// messages) into the writer's model.
#pragma once

#include "mapi/interfaces.h"
#include "mime/mime_model.h"

namespace mime {

// Embedded messages nest at most this deep; a deeper one fails the
// conversion rather than being followed or left out (a message may, through
// a faulty store, contain itself).
constexpr int kMaxNesting = 32;

// A failure of any call, and a value the store could not give (a PT_ERROR
// other than MAPI_E_NOT_FOUND and MAPI_E_NOT_ENOUGH_MEMORY), is the answer:
// a part is never left out unsaid.
HRESULT ReadMapiMessage(IMessage* message, Message& out, int depth = 0);

}  // namespace mime
