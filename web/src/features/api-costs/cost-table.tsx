import type { CostRow } from "../../types/records";
import { formatMoney } from "../../utils/formats";
import { costLabels } from "../../utils/lists";

export interface CostTableProps {
  title: string;
  rows: CostRow[];
  /** The labels are endpoint texts, shown under their service's name when it has one. */
  endpoints?: boolean;
}

function costLabel(endpoint: string): string | undefined {
  // Only the list's own entries: an endpoint text never reaches the object's prototype.
  const known = Object.prototype.hasOwnProperty.call(costLabels, endpoint);
  return known ? costLabels[endpoint] : undefined;
}

// One card of the API costs page: calls and spending per row, as received.
export function CostTable({ title, rows, endpoints = false }: CostTableProps) {
  return (
    <div className="card">
      <h2>{title}</h2>
      {rows.length === 0 ? (
        <p className="muted">No API calls yet.</p>
      ) : (
        <div className="table-wrap">
          <table className="table">
            <thead>
              <tr>
                <th>Name</th>
                <th className="num">Calls</th>
                <th className="num">Cost</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row, i) => {
                const service = endpoints ? costLabel(row.label) : undefined;
                return (
                  <tr key={i}>
                    <td>
                      {service !== undefined ? (
                        <div className="cost-name">
                          <span>{service}</span>
                          <span className="mono">{row.label}</span>
                        </div>
                      ) : (
                        row.label
                      )}
                    </td>
                    <td className="num">{row.calls}</td>
                    <td className="num">{formatMoney(row.cost_usd)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
