// Argument records of the customers and suppliers area.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/decodificador.h"

namespace mercalo::rpc::entidades {

// entidades.enderecoGuardar: a delivery address.
struct EnderecoIn {
  std::optional<int64_t> id;
  int64_t entidade_id = 0;
  std::string descricao;
  std::string endereco;
  std::optional<std::string> localidade;
  std::optional<std::string> provincia;
  std::optional<std::string> pais;
  std::optional<bool> ativo;
};

// entidades.nifUsado: which other active entity uses a tax number.
struct NifIn {
  std::string nif;
  std::optional<int64_t> id;
};

// entidades.lote: one action on many entities.
struct LoteIn {
  std::vector<int64_t> ids;
  std::string accao;
};

// entidades.guardar: the customer or supplier being created or edited.
struct EntidadeIn {
  std::optional<int64_t> id;
  std::optional<std::string> tipo;
  std::string nome;
  std::optional<std::string> nif;
  std::optional<std::string> endereco;
  std::optional<std::string> localidade;
  std::optional<std::string> provincia;
  std::optional<std::string> pais;
  SimNao estado;
  std::optional<std::string> observacoes;
  std::optional<std::string> telefone;
  std::optional<std::string> email;
  std::optional<int64_t> limite_credito;
  std::optional<double> desconto;
  std::optional<int64_t> nivel_preco;
  std::optional<std::string> retencao;
  std::optional<int64_t> vendedor_id;
  std::optional<std::string> pessoa_contacto;
  std::optional<std::string> telefone2;
  std::optional<std::string> data_nascimento;
  std::optional<std::string> sexo;
  std::optional<std::string> documento_identificacao;
  std::optional<std::string> nacionalidade;
  std::optional<std::string> profissao;
};

// The row a page of the list of entities ended on, by the values of the
// list's order (the final consumer first, then the active ones, by name, then
// by id): the next page holds the rows after them.
struct ChaveEntidade {
  int64_t ativo = 1;
  std::string nome;
  int64_t id = 0;
};

// The most rows a page of entidades.listar holds.
inline constexpr int64_t kPaginaEntidades = 2000;

// entidades.listar
struct Filtro {
  std::optional<std::string> tipo;
  std::optional<std::string> q;
  std::optional<bool> inativos;
  // The rows to skip: a page of the list starts there.
  std::optional<int64_t> inicio;
  // The rows of a page: at most kPaginaEntidades (that many when absent or out of range).
  std::optional<int64_t> limite;
  // Where the previous page ended: the page holds the rows after it.
  std::optional<ChaveEntidade> apos;
};

const Registo<EnderecoIn>& registo(tag<EnderecoIn>);
const Registo<NifIn>& registo(tag<NifIn>);
const Registo<LoteIn>& registo(tag<LoteIn>);
const Registo<EntidadeIn>& registo(tag<EntidadeIn>);
const Registo<ChaveEntidade>& registo(tag<ChaveEntidade>);
const Registo<Filtro>& registo(tag<Filtro>);

}  // namespace mercalo::rpc::entidades
