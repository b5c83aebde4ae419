// The page side of page-collector.mjs: run the step the address names, post
// its figures to the collector, go where the answer says.

/** The step's parameters from the address (everything but `step` and `run`). */
export function stepParams() {
  const params = Object.fromEntries(new URLSearchParams(location.search));
  delete params.step;
  delete params.run;
  return params;
}

/** Runs `steps[name]` for the address's step; figures are JSON, errors become `{error}`. */
export async function runStepFromAddress(steps) {
  const params = new URLSearchParams(location.search);
  const step = params.get('step');
  if (!step) return;
  let figures;
  try {
    if (!Object.hasOwn(steps, step)) throw new Error(`unknown step ${step}`);
    figures = await steps[step](stepParams());
  } catch (error) {
    figures = { error: String((error && error.stack) || error) };
  }
  const answer = await fetch('/__figures', { method: 'POST', body: JSON.stringify({ step, run: params.get('run'), figures }) });
  const { next } = await answer.json();
  if (next) location.href = next;
}
