import { render } from 'preact';

// Mounts the application root once at start.
function Racine() {
  return (
    <main>
      <h1>KESTRO Ombreval Pro</h1>
      <p>Gestion hors ligne de la résidence.</p>
    </main>
  );
}

render(<Racine />, document.getElementById('root')!);
