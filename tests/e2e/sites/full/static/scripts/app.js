// Writes a stylesheet link and an image into the page.
document.write('<link rel="stylesheet" href="static/styles/extra.css">');

document.write('<img src="assets/media/dyn.gif" alt="">');
