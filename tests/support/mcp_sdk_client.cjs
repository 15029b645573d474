// An agent application's MCP client, built on the official TypeScript SDK: it starts the server
// named on the command line as the SDK does (with the SDK's default environment), lists the tools,
// makes the calls given as a JSON array, and prints one JSON line: the negotiated server, the tool
// names and each call's result, or its error code when the call failed.
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

async function main() {
  const [server, callsText] = process.argv.slice(2);
  const transport = new StdioClientTransport({ command: server, args: [], stderr: 'inherit' });
  const client = new Client({ name: 'tarvik-sdk-test', version: '1.0.0' });
  await client.connect(transport);
  const listed = await client.listTools();
  const results = [];
  for (const call of JSON.parse(callsText)) {
    try {
      results.push(await client.callTool(call));
    } catch (error) {
      results.push({ errorCode: error.code ?? null });
    }
  }
  results.push({ pinged: (await client.ping()) !== undefined });
  console.log(JSON.stringify({ server: client.getServerVersion(), tools: listed.tools.map((tool) => tool.name), results }));
  await client.close();
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exit(1);
});
