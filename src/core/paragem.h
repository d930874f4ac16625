// The program's stop as the calls to outside services see it (a mail server,
// the tax authority, a download…). Once it is asked for, every wait of a
// connection to such a service (connecting, reading, writing, a TLS
// handshake) ends at once, and outside calls still queued never start, so a
// service that accepts and never answers cannot hold the stop. Local work
// goes on to its end.
#pragma once

namespace mercalo {

// Asks for the stop: from any thread, once or more; never undone.
void iniciar_paragem();
// Whether the stop was asked for.
bool em_paragem();
// A descriptor that becomes readable at the stop, polled beside a socket
// (-1 when the system gave none: the waits then end by their own limits).
int descritor_de_paragem();

}  // namespace mercalo
