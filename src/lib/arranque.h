// Start-up of the program: the fixed order of steps that bring Mercalo up.
#pragma once

namespace mercalo {

int iniciar_aplicacao(int argc, char** argv);

}  // namespace mercalo
