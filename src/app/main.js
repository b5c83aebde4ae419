// Application script entry: bundled into /app.js.
console.log('Safhar Library page script loaded');
