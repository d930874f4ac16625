// Screens whose own module is not in this build yet show where they stand.
import { CabecalhoPagina, EstadoVazio } from "../ui/pagina";

export default function EmConstrucao(props: { titulo: string; rota: string; params: Record<string, string> }) {
  return (
    <section class="ecra">
      <CabecalhoPagina titulo={props.titulo} />
      <EstadoVazio titulo="Este ecrã ainda não está disponível nesta versão."
        texto="Os restantes ecrãs chegam nas próximas actualizações do Mercalo." />
    </section>
  );
}
