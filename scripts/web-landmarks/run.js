// Opens page.html in headless Chromium (software WebGL) and prints the landmarks of the
// images named on the command line as one JSON object.
const { chromium } = require('playwright-core');

(async () => {
  const [url, optionsJson, ...names] = process.argv.slice(2);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'],
  });
  try {
    const page = await browser.newPage();
    await page.goto(url);
    const found = await page.evaluate(
        ([n, o]) => window.landmarksOf(n, o), [names, JSON.parse(optionsJson)]);
    process.stdout.write(JSON.stringify(found) + '\n');
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
