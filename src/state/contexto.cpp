/*
 * Keeps one context pointer per thread; each guard restores the pointer it replaced, so guards may
 * nest.
 */
#include "state/contexto.h"

namespace mercalo {

namespace {
thread_local ContextoChamada* t_contexto = nullptr;
}

ContextoChamada* contexto_atual() { return t_contexto; }

ComContexto::ComContexto(ContextoChamada& ctx) : anterior_(t_contexto) { t_contexto = &ctx; }
ComContexto::~ComContexto() { t_contexto = anterior_; }

}  // namespace mercalo
