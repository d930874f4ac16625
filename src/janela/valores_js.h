// Answers of the window's bridge built for the page: a value goes as its JSON
// text, a plain string, which the page's side of the bridge (ponte.js) parses.
#pragma once

#include <webkit2/webkit2.h>

namespace mercalo::janela {

// An answer is built in the JavaScript context of the message it answers,
// WebKit's own for that message: no context or value is ever kept from one
// message to the next (WebKit lets its context go after some idle seconds and
// makes another, and a value of the old one brought JavaScriptCore down on
// the main thread).
inline void responder_valor(JSCContext* contexto, WebKitScriptMessageReply* resposta, const char* json) {
  JSCValue* v = jsc_value_new_string(contexto, json);
  webkit_script_message_reply_return_value(resposta, v);
  g_object_unref(v);
}

}  // namespace mercalo::janela
