// A screen's tab row: the open tab marked, a click choosing another.

export function BarraAbas(props: { rotulo: string; abas: { id: string; titulo: string }[]; aberta: string; escolher: (id: string) => void }) {
  return (
    <nav class="abas" role="tablist" aria-label={props.rotulo}>
      {props.abas.map((a) => (
        <button type="button" role="tab" aria-selected={a.id === props.aberta} class={a.id === props.aberta ? "activa" : ""}
          onClick={() => props.escolher(a.id)}>{a.titulo}</button>
      ))}
    </nav>
  );
}
