// The shop and receiver shared by the webhook tests: the clock fixed at the
// present, an administrator signed in, and helpers to create webhooks, run
// passes and read the queue.
#pragma once
#include <gtest/gtest.h>

#include <openssl/hmac.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/receptor_webhook.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "rede/config_rede.h"
#include "webhooks/ciclo.h"

namespace mercalo::teste {

class LojaDeWebhooks : public ::testing::Test {
 protected:
  LojaDeWebhooks() {
    relogio::fixar_ms(agora_ms());
    rede::instalar_config_rede({});
    loja.entrar_como_admin();
  }
  ~LojaDeWebhooks() override {
    rede::instalar_config_rede({});
    relogio::libertar();
  }

  // A webhook at the receiver; gives {id, segredo}.
  Json criar(const Json& eventos, bool ativo = true, const std::string& caminho = "/h") {
    return loja.chamar("api.webhookGuardar",
                       {{"nome", "Loja"}, {"url", receptor.url(caminho)}, {"eventos", eventos}, {"ativo", ativo}});
  }
  int64_t artigo(std::string_view referencia, std::string_view descricao) {
    auto c = loja.pool().obter();
    return inserir_artigo(c, referencia, descricao);
  }
  void passar() { webhooks::passagem_webhooks(loja.estado()); }
  int64_t contar(const std::string& sql, db::Parametros ps = {}) {
    return loja.pool().obter().inteiro(sql, ps).value_or(-1);
  }
  std::optional<Json> linha(const std::string& sql, db::Parametros ps = {}) {
    return loja.pool().obter().linha(sql, ps);
  }
  Json eventos() { return loja.pool().obter().linhas("SELECT tipo, objecto_id FROM api_eventos ORDER BY id"); }

  // HMAC-SHA256 straight from OpenSSL, as a receiver checks a notice.
  static std::string assinatura_esperada(const std::string& segredo, const std::string& t, const std::string& corpo) {
    std::string texto = t + "." + corpo;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), segredo.data(), int(segredo.size()), reinterpret_cast<const unsigned char*>(texto.data()),
         texto.size(), mac, &n);
    return "t=" + t + ",v1=" + para_hex(std::string(reinterpret_cast<char*>(mac), n));
  }

  ReceptorWebhook receptor;
  LojaDeEmissao loja;
};

}  // namespace mercalo::teste
