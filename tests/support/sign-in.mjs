// The reference server's sign-in page, completed the way a reader would:
// from node (fetch, for the page tests) or in Chromium (for the window's
// end-to-end run). Both answer the safhar:// address the server ends on.

/** Fills the sign-in form at `signInUrl` from node; `cancel` presses Cancel. */
export async function signInLinkFromServer(signInUrl, { email = 'reader@example.org', name = 'Reader', cancel = false } = {}) {
  const page = await fetch(signInUrl);
  if (!page.ok) throw new Error(`sign-in page answered ${page.status}`);
  const html = await page.text();
  const formToken = html.match(/name="form_token" value="([^"]+)"/)[1];
  const body = new URLSearchParams({ form_token: formToken });
  if (cancel) body.set('cancel', '1');
  else { body.set('email', email); body.set('display_name', name); }
  const answer = await fetch(new URL('/api/auth/google/desktop', signInUrl), { method: 'POST', body, redirect: 'manual' });
  const link = answer.headers.get('location');
  if (!link || !link.startsWith('safhar:')) throw new Error(`the sign-in ended without a link (status ${answer.status})`);
  return link;
}

/**
 * Completes the sign-in page in a Chromium context (a new tab) and answers
 * the safhar:// address its redirect names.
 */
export async function signInLinkInChromium(context, signInUrl, { email = 'reader@example.org', name = 'Reader', cancel = false } = {}) {
  const page = await context.newPage();
  try {
    await page.goto(signInUrl);
    const redirect = page.waitForResponse((r) => r.url().endsWith('/api/auth/google/desktop'));
    if (cancel) {
      await page.click('button[name="cancel"]');
    } else {
      await page.fill('input[name="email"]', email);
      await page.fill('input[name="display_name"]', name);
      await page.click('button.primary');
    }
    const response = await redirect;
    const link = response.headers().location;
    if (!link || !link.startsWith('safhar:')) throw new Error(`the sign-in ended without a link (status ${response.status()})`);
    return link;
  } finally {
    await page.close().catch(() => {});
  }
}

/** Spends a sign-in code at the server, as the first exchange would. */
export async function exchangeCode(serverOrigin, link) {
  const code = new URL(link).searchParams.get('code');
  const res = await fetch(new URL('/api/auth/desktop/exchange', serverOrigin), {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ code }),
  });
  return res.status;
}
