// The maker's own addresses: the web site (for the Help page's links and the
// update banner's fallback) and the support mailbox.

export const siteDomain = "korvanta.app";
export const siteOrigin = `https://${siteDomain}`;
export const supportEmail = `support@${siteDomain}`;
